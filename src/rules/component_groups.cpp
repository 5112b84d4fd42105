#include "rules/component_groups.h"

#include <algorithm>
#include <cmath>

#include "rules/catalogue.h"
#include "rules/wavelength_window.h"

namespace kestrel::rules {

namespace {

// Units of the last decimal of WL in a nanometre.
using rules::wavelength_text::units_per_nm;

// The most units a wavelength is held within, so that no difference of
// two overflows.
constexpr std::int64_t bound = std::int64_t{1} << 60;

}  // namespace

const std::int64_t ComponentGroups::reach =
    std::llround(2.0 * static_cast<double>(line_catalogue::tolerance) * units_per_nm);

std::int64_t ComponentGroups::units(float wavelength) {
    // A wavelength far beyond every band (an infinity, and a NaN below
    // them all) is held at a bound, so that no difference of two overflows.
    const double units = static_cast<double>(wavelength) * units_per_nm;
    if (!(units > -static_cast<double>(bound))) return -bound;
    if (units >= static_cast<double>(bound)) return bound;
    return std::llround(units);
}

void ComponentGroups::close(Group& group) {
    if (group.records >= 2) --growing_;
    if (group.records >= 2 && group.distinct) {
        ++groups_;
        if (group.records > example_.records) example_ = group;
    }
    group.records = 0;
}

std::size_t ComponentGroups::find(std::uint64_t code) const {
    for (std::size_t at = slot_of(code);; at = (at + 1) % slot_count) {
        const Slot& slot = slots_[at];
        if (slot.generation != generation_) return open_.size();
        if (open_[slot.index].code == code) return slot.index;
    }
}

void ComponentGroups::forget_all() {
    if (++generation_ == 0) {  // after four thousand million: the slots start afresh
        slots_.fill(Slot{});
        generation_ = 1;
    }
}

void ComponentGroups::remember(std::size_t index) {
    std::size_t at = slot_of(open_[index].code);
    while (slots_[at].generation == generation_)
        at = (at + 1) % slot_count;
    slots_[at] = {generation_, static_cast<std::uint32_t>(index)};
}

void ComponentGroups::reindex() {
    forget_all();
    for (std::size_t i = 0; i < open_.size(); ++i)
        remember(i);
}

void ComponentGroups::begin_alone() {
    if (growing_ > 0) {
        for (Group& group : open_)
            close(group);
    }
    open_.clear();
    alone_ = true;
}

void ComponentGroups::add_among_open(std::uint64_t code, std::int64_t wavelength,
                                     std::uint64_t line) {
    if (alone_) {
        // A group of one record closes without a count.
        open_.push_back(Group{alone_code_, highest_, highest_, alone_line_, alone_line_, 1, false});
        forget_all();
        slots_[slot_of(alone_code_)] = {generation_, 0};
        alone_ = false;
    }
    highest_ = std::max(highest_, wavelength);
    // Now and then, the groups left behind by the window are closed.
    if (line >= swept_ + window) {
        swept_ = line;
        for (Group& group : open_) {
            if (group.records > 0 && group.last_line + window < line) close(group);
        }
        const std::size_t before = open_.size();
        std::erase_if(open_, [](const Group& group) { return group.records == 0; });
        if (open_.size() != before) reindex();
        // The highest of the groups open now and of the record, which joins
        // or starts one below (a group of a code starts afresh below, in a
        // list whose wavelengths start again from below), so that such a
        // list soon takes the quick way again.
        highest_ = wavelength;
        for (const Group& group : open_)
            highest_ = std::max(highest_, group.last_wavelength);
    }
    const std::size_t index = find(code);
    if (index != open_.size()) {
        const auto same = open_.begin() + static_cast<std::ptrdiff_t>(index);
        // One typed wavelength reaches both ends of a group.
        const std::int64_t low = std::min(same->first_wavelength, wavelength);
        const std::int64_t high = std::max(same->last_wavelength, wavelength);
        if (high - low <= reach) {
            same->distinct = same->distinct || wavelength != same->first_wavelength;
            same->first_wavelength = low;
            same->last_wavelength = high;
            same->last_line = line;
            if (++same->records == 2) ++growing_;
            return;
        }
        close(*same);
        *same = Group{code, wavelength, wavelength, line, line, 1, false};
        return;
    }
    if (open_.size() >= open_limit) {
        // The group of the code seen longest ago makes room.
        const auto oldest = std::min_element(
            open_.begin(), open_.end(),
            [](const Group& a, const Group& b) { return a.last_line < b.last_line; });
        close(*oldest);
        open_.erase(oldest);
        reindex();
    }
    open_.push_back(Group{code, wavelength, wavelength, line, line, 1, false});
    remember(open_.size() - 1);
}

void ComponentGroups::finish() {
    for (Group& group : open_)
        close(group);
    open_.clear();
    alone_ = false;
    forget_all();
}

}  // namespace kestrel::rules
