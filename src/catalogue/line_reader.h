// A line list read line by line, as a stream: each format's reader turns
// its lines into transitions (SourceLine), says which lines make no
// record and why, and learns from the file's headers what its values are
// (InputFacts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/source_line.h"

namespace kestrel::catalogue {

class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void take(const SourceLine& line, const InputFacts& facts) = 0;
    // A line (the first of a record) that makes no record, and why.
    virtual void refuse(std::uint64_t line, std::string_view reason, std::string_view text) = 0;
    // A block (its header at `line`) that holds another count of lines than
    // its header says; its lines are read all the same. `text` says both.
    virtual void block_count_differs(std::uint64_t line, std::string_view text) = 0;
};

class LineReader {
public:
    explicit LineReader(InputFacts facts_) : facts(std::move(facts_)) {}
    virtual ~LineReader() = default;
    // The file's lines in turn, numbered from 1, without their line ends.
    virtual void read(std::uint64_t number, std::string_view text, LineSink& sink) = 0;
    // After the last line.
    virtual void end(LineSink&) {}
    // A reader of the lines to come that reads each line alone as this one
    // would (its facts learnt), so that runs of them can be read on
    // threads of their own; none when a line depends on the lines before.
    virtual std::unique_ptr<LineReader> clone() const { return nullptr; }

    InputFacts facts;
};

}  // namespace kestrel::catalogue
