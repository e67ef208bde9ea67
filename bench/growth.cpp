/*
 * Measures how the cost of reading changes with record length, line length, tabs and file size.
 * GrowthShapes lists the data to try; RunGrowth writes each file, reads it with the driver, fgets
 * and read plus memchr, and keeps the medians. CellsOf turns a result into text for both
 * GrowthPlain and GrowthMarkdown, so the two show the same figures. An error stays in its row and
 * does not stop the other shapes.
 */
#include "bench/growth.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "bench/bench_data.h"

namespace {

// A decimal megabyte, unlike the 32 KiB (32,768 bytes) that the system calls are related to.
constexpr uint64_t kMB = 1000 * 1000;

// Takes a copy, so sorting leaves the caller's order alone. values must not be empty. {3, 1, 2}
// gives 2, and {4, 1, 3, 2} gives the mean of the middle two, 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// 1,000,000,000 bytes become "1 GB", 42,000,000 "42 MB" and 500,000 "0.50 MB".
std::string SizeName(uint64_t bytes) {
    return bytes >= 1000 * kMB ? Format("%.0f GB", double(bytes) / (1000.0 * kMB))
                               : Format(bytes >= kMB ? "%.0f MB" : "%.2f MB", double(bytes) / kMB);
}

struct Cells {
    std::string name, size, nsDriver, nsFgets, nsMemchr, mbDriver, mbFgets, mbMemchr, ratio, readsPer32k;
};

Cells CellsOf(const GrowthRow& row) {
    Cells c{row.shape.name, SizeName(row.bytes), "", "", "", "", "", "", "", ""};
    if (!row.error.empty()) {
        // The message goes in the first figure's column and the other figures stay blank.
        c.nsDriver = "failed: " + row.error;
        return c;
    }
    // An empty file counts as one line to avoid a division by zero.
    const double lines = double(row.lines ? row.lines : 1);
    const double mb = double(row.bytes) / kMB;
    c.nsDriver = Format("%.1f", row.driverSeconds * 1e9 / lines);
    c.nsFgets = Format("%.1f", row.fgetsSeconds * 1e9 / lines);
    c.nsMemchr = Format("%.1f", row.memchrSeconds * 1e9 / lines);
    c.mbDriver = Format("%.0f", mb / row.driverSeconds);
    c.mbFgets = Format("%.0f", mb / row.fgetsSeconds);
    c.mbMemchr = Format("%.0f", mb / row.memchrSeconds);
    c.ratio = Format("%.2f", row.driverSeconds / row.fgetsSeconds);
    // 25 calls for 3,276,800 bytes, which is 100 times 32 KiB, give 0.250. The calls of the first
    // NEXT are not among them.
    c.readsPer32k = Format("%.3f", double(row.driverSystemCalls) / (double(row.bytes) / 32768.0));
    return c;
}

}  // namespace

// The numbers after each name are the record length, the shortest and the longest line. The two
// shapes added by big repeat an earlier name, so the size column tells them apart.
std::vector<GrowthShape> GrowthShapes(uint64_t baseBytes, bool big) {
    std::vector<GrowthShape> shapes = {
        {"record 8, lines of 8-100", 8, 8, 100, false, baseBytes},
        {"record 80, lines of 8-100", 80, 8, 100, false, baseBytes},
        {"record 800, lines of 400-1,200", 800, 400, 1200, false, baseBytes},
        {"record 8,000, lines of 4,000-12,000", 8000, 4000, 12000, false, baseBytes},
        {"record 80, lines of 100-300 (longer)", 80, 100, 300, false, baseBytes},
        {"record 80, lines of 8-100 with tabs", 80, 8, 100, true, baseBytes},
    };
    if (big) {
        shapes.push_back({"record 80, lines of 8-100", 80, 8, 100, false, 100 * kMB});
        shapes.push_back({"record 80, lines of 8-100", 80, 8, 100, false, 1000 * kMB});
    }
    return shapes;
}

// Works on one file at a time and removes it after its rounds, so the big shapes do not pile up on
// disk. rounds must be at least 1, because the medians need a value.
std::vector<GrowthRow> RunGrowth(const BenchContext& context, const std::vector<GrowthShape>& shapes, int rounds) {
    std::vector<GrowthRow> rows;
    for (const GrowthShape& shape : shapes) {
        GrowthRow row;
        row.shape = shape;
        // The copy lets the input and record length change for each shape without touching the
        // caller's context.
        BenchContext local = context;
        local.input = context.directory + "/growth.txt";
        local.recordLength = shape.recordLength;
        ShapedFile written;
        if (!WriteShapedFile(local.input, shape.bytes, shape.shortestLine, shape.longestLine, shape.tabs, &written)) {
            row.error = "cannot write " + local.input;
            rows.push_back(row);
            continue;
        }
        row.lines = written.lines;
        row.bytes = written.bytes;
        // Inside this block these names hide the C library's fgets and memchr.
        std::vector<double> driver, fgets, memchr;
        // Each round runs all three readers one after another, so a slow spell of the machine
        // tends to touch them alike. The first error ends the rounds.
        for (int round = 0; round < rounds && row.error.empty(); ++round) {
            const Measurement d = DriverRead(local, 0x20, "");
            const Measurement f = StdioRead(local);
            const Measurement m = MemchrCount(local);
            for (const Measurement* x : {&d, &f, &m}) {
                if (!x->error.empty() && row.error.empty()) row.error = x->error;
                // Every reader must find exactly the lines written; a time for lost or split lines
                // would not be comparable.
                if (x->error.empty() && x->records != written.lines && row.error.empty())
                    row.error = std::to_string(x->records) + " records, not " + std::to_string(written.lines);
            }
            // The times are stored even for a failed round, so the medians below have a value to
            // work with.
            driver.push_back(d.seconds);
            fgets.push_back(f.seconds);
            memchr.push_back(m.seconds);
            // Holds the count of the last round run, not a median.
            row.driverSystemCalls = d.systemCalls;
        }
        row.driverSeconds = Median(driver);
        row.fgetsSeconds = Median(fgets);
        row.memchrSeconds = Median(memchr);
        (void)unlink(local.input.c_str());
        // Progress goes to standard error, apart from anything written to standard output.
        std::fprintf(stderr, "ascbench: %s, %s done\n", shape.name.c_str(), SizeName(row.bytes).c_str());
        rows.push_back(row);
    }
    return rows;
}

// Leaves out the three MB/s columns, which only the Markdown table has.
std::string GrowthPlain(const std::vector<GrowthRow>& rows) {
    std::string out = "cost as the work grows (ns/record: NEXT 0x20, fgets, read+memchr; x fgets; system calls per 32 KiB)\n";
    char line[512];
    for (const GrowthRow& row : rows) {
        const Cells c = CellsOf(row);
        std::snprintf(line, sizeof line, "%-40s %8s %9s %9s %9s %6s %7s\n", c.name.c_str(), c.size.c_str(),
                      c.nsDriver.c_str(), c.nsFgets.c_str(), c.nsMemchr.c_str(), c.ratio.c_str(),
                      c.readsPer32k.c_str());
        out += line;
    }
    return out;
}

std::string GrowthMarkdown(const std::vector<GrowthRow>& rows) {
    std::string out =
        "| data | size | NEXT 0x20 ns/record | fgets ns/record | read+memchr ns/record | NEXT 0x20 MB/s | fgets MB/s "
        "| read+memchr MB/s | NEXT 0x20 × fgets | system calls per 32 KiB |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const GrowthRow& row : rows) {
        const Cells c = CellsOf(row);
        out += "| " + c.name + " | " + c.size + " | " + c.nsDriver + " | " + c.nsFgets + " | " + c.nsMemchr + " | " +
               c.mbDriver + " | " + c.mbFgets + " | " + c.mbMemchr + " | " + c.ratio + " | " + c.readsPer32k + " |\n";
    }
    return out;
}
