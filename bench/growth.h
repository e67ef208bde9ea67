// How the cost of reading grows with the record, the lines and the file: the
// driver's NEXT 0x20 against fgets and read+memchr on the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_cases.h"

struct GrowthShape {
    std::string name;
    uint32_t recordLength = 80;
    uint32_t shortestLine = 8;
    uint32_t longestLine = 100;
    bool tabs = false;
    uint64_t bytes = 0;  // about this much data
};

struct GrowthRow {
    GrowthShape shape;
    uint64_t lines = 0;
    uint64_t bytes = 0;
    double driverSeconds = 0;  // medians
    double fgetsSeconds = 0;
    double memchrSeconds = 0;
    uint64_t driverSystemCalls = 0;  // in the NEXT loop
    std::string error;               // not empty: the row failed
};

// Records of 8, 80, 800 and 8,000 bytes, lines longer than the record, lines
// with tabs, each about baseBytes of data; with big also files of 100 MB and
// 1 GB of the 80-byte shape.
std::vector<GrowthShape> GrowthShapes(uint64_t baseBytes, bool big);

// Writes each shape's file into context's directory, times the three cases in
// interleaved rounds and removes the file again.
std::vector<GrowthRow> RunGrowth(const BenchContext& context, const std::vector<GrowthShape>& shapes, int rounds);

std::string GrowthPlain(const std::vector<GrowthRow>& rows);
std::string GrowthMarkdown(const std::vector<GrowthRow>& rows);
