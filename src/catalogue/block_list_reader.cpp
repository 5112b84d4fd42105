#include "catalogue/block_list_reader.h"

#include <cmath>
#include <string>
#include <vector>

#include "catalogue/chemical_formula.h"
#include "catalogue/line_fields.h"

namespace kestrel::catalogue {

namespace {

// The words of a line, a quoted text one word (without its quotes).
void words_of(std::string_view text, std::vector<std::string_view>& words) {
    split_fields(text, Separator::blanks, '\'', words);
}

// "26.000" Fe, "3.006" 6Li, "606.012013" 12C13C: the element (or the
// two, lower first) and the isotopes in the decimals, three digits each.
std::optional<Species> turbospectrum_species(std::string_view text) {
    text = trimmed(text);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() || whole.size() > 4 ||
        whole.find_first_not_of("0123456789") != std::string_view::npos ||
        decimals.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int number = std::stoi(std::string(whole));
    Species species;
    species.number = number;
    const bool molecule = number >= 100;
    auto mass = [](std::string_view digits) {
        return digits.empty() ? 0 : std::stoi(std::string(digits));
    };
    if (molecule) {
        const int low = number / 100;
        const int high = number % 100;
        if (low < 1 || high < low) return std::nullopt;
        species.iso1 = mass(decimals.substr(0, std::min<std::size_t>(3, decimals.size())));
        species.iso2 = decimals.size() > 3 ? mass(decimals.substr(3, 3)) : 0;
    } else {
        if (number < 1 || number > 99) return std::nullopt;
        species.iso1 = mass(decimals.substr(0, std::min<std::size_t>(3, decimals.size())));
    }
    return species;
}

class TurbospectrumReader final : public LineReader {
public:
    explicit TurbospectrumReader(InputFacts facts_) : LineReader(std::move(facts_)) {
        facts.format = "Turbospectrum";
        facts.wavelength_unit = WavelengthUnit::angstrom;
        facts.wavelength_from = Origin::format;
        facts.energy_unit = EnergyUnit::ev;
        facts.energy_from = Origin::format;
    }

    void read(std::uint64_t number, std::string_view text, LineSink& sink) override {
        const std::string_view t = trimmed(text);
        if (t.empty()) return;
        if (name_line_next_) {
            name_line_next_ = false;
            if (t.front() == '\'') return;
        }
        if (t.front() == '\'') {
            block_ended(sink);
            if (!header(number, t)) {
                sink.refuse(number, "not a Turbospectrum block header", t);
                block_ = std::nullopt;
            }
            return;
        }
        if (!block_) {
            sink.refuse(number, "a line before any block header", t);
            return;
        }
        ++held_;
        words_of(t, words_);
        SourceLine line;
        line.line = number;
        line.species = block_->species.number;
        line.charge = block_->charge;
        line.iso1 = block_->species.iso1;
        line.iso2 = block_->species.iso2;
        double v[6] = {};
        std::size_t numbers = 0;
        for (; numbers < words_.size() && numbers < 6; ++numbers) {
            const auto value = number_of(words_[numbers]);
            if (!value) break;
            v[numbers] = *value;
        }
        if (numbers < 3) {
            sink.refuse(number, "fewer than three numbers (wavelength, energy, log gf)", t);
            return;
        }
        line.wavelength = v[0];
        line.e_low = v[1];
        line.gflog = v[2];
        if (numbers > 3) {
            const double fdamp = v[3];
            line.vdw = fdamp;
            // Negative: log of the damping constant; above 20: an ABO
            // pair; between: a factor over the classical damping.
            if (fdamp < 0)
                line.vdw_kind = VanDerWaals::log;
            else if (fdamp > 20)
                line.vdw_kind = VanDerWaals::packed;
            else if (fdamp > 0)
                line.vdw_kind = VanDerWaals::factor;
        }
        if (numbers > 4 && v[4] >= 1) line.j_up = (v[4] - 1) / 2;
        // The radiative damping is given as it is, not as its logarithm.
        if (numbers > 5 && v[5] > 0) line.gamma_rad = std::log10(v[5]);
        // Quoted level names after the numbers, 'x' for none.
        std::vector<std::string_view> names;
        for (std::size_t k = numbers; k < words_.size(); ++k) {
            if (!number_of(words_[k])) names.push_back(trimmed(words_[k]));
        }
        if (!names.empty() && names[0] != "x" && names[0] != "X") {
            line.label_low = std::string(names[0]);
        }
        if (names.size() > 1 && names[1] != "x" && names[1] != "X") {
            line.label_up = std::string(names[1]);
        }
        sink.take(line, facts);
    }

    void end(LineSink& sink) override { block_ended(sink); }

private:
    bool header(std::uint64_t number, std::string_view t) {
        words_of(t, words_);
        if (words_.size() < 2) return false;
        const auto species = turbospectrum_species(words_[0]);
        const auto stage = number_of(words_[1]);
        if (!species || !stage || *stage < 1 || *stage != std::floor(*stage)) return false;
        block_ = ChargedSpecies{*species, static_cast<int>(*stage) - 1};
        name_line_next_ = true;
        // The count of the block's lines, where the header gives one.
        said_.reset();
        if (words_.size() > 2) {
            const auto count = number_of(words_[2]);
            if (count && *count >= 0 && *count == std::floor(*count) && *count < 1e15) {
                said_ = static_cast<std::uint64_t>(*count);
            }
        }
        header_line_ = number;
        held_ = 0;
        return true;
    }

    // Turbospectrum reads as many lines as the header says: a block that
    // holds another count is read here by its lines, and said.
    void block_ended(LineSink& sink) {
        if (block_ && said_ && *said_ != held_) {
            sink.block_count_differs(header_line_, "the header says " + std::to_string(*said_) +
                                                       " lines, the block holds " +
                                                       std::to_string(held_));
        }
        said_.reset();
    }

    std::vector<std::string_view> words_;
    std::optional<ChargedSpecies> block_;
    bool name_line_next_ = false;
    std::optional<std::uint64_t> said_;
    std::uint64_t header_line_ = 0;
    std::uint64_t held_ = 0;
};

}  // namespace

bool looks_like_turbospectrum_header(std::string_view text) {
    text = trimmed(text);
    if (text.size() < 3 || text.front() != '\'') return false;
    const std::size_t close = text.find('\'', 1);
    if (close == std::string_view::npos) return false;
    if (!turbospectrum_species(text.substr(1, close - 1))) return false;
    std::vector<std::string_view> words;
    words_of(text.substr(close + 1), words);
    return words.size() >= 2 && number_of(words[0]) && number_of(words[1]);
}

std::unique_ptr<LineReader> turbospectrum_reader(InputFacts facts) {
    return std::make_unique<TurbospectrumReader>(std::move(facts));
}

}  // namespace kestrel::catalogue
