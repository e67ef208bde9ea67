// Medians, ratios and goals of a benchmark run, as a table on the terminal
// and as a Markdown file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_cases.h"

struct CaseSummary {
    std::string name;
    bool writes = false;
    bool ran = false;             // false: skipped (note says why)
    std::string note;
    double medianSeconds = 0;
    uint64_t records = 0;
    bool countsCalls = false;
    double callsPerRecord = 0;    // per operation after the first
    uint64_t firstCalls = 0;      // of the first operation
};

struct RunFacts {
    uint64_t records = 0;
    uint64_t dataBytes = 0;
    int rounds = 0;
    std::string machine;  // processor model and core count
};

// The table (plain text) and the Markdown document with the goals.
std::string PlainTable(const std::vector<CaseSummary>& cases, const RunFacts& facts);
std::string MarkdownReport(const std::vector<CaseSummary>& cases, const RunFacts& facts);
