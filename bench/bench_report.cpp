/*
 * Turns the summaries of the timed cases into text, once for the terminal and once as Markdown.
 * Rows formats the cells of the case table and Goals judges the measured ratios and call counts;
 * both output functions use the two, so they differ in layout and not in numbers. Cases are looked
 * up by name through Find, so the names written in Goals and ReferenceOf must match those in the
 * summaries exactly.
 */
#include "bench/bench_report.h"

#include <cstdio>

namespace {

// A skipped case is treated like an absent one, which is how its ratios become "-" and its goals
// "not measured". The pointer leads into cases and is valid as long as that vector is unchanged.
const CaseSummary* Find(const std::vector<CaseSummary>& cases, const std::string& name) {
    for (const CaseSummary& c : cases)
        if (c.name == name && c.ran) return &c;
    return nullptr;
}

// format must hold exactly one conversion for a double; text beyond 63 characters is cut.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The reference each row is compared with: fgets for reading, fputs for writing.
const char* ReferenceOf(const CaseSummary& c) { return c.writes ? "fputs" : "fgets"; }

struct Row {
    std::string name, median, perRecord, ratio, calls;
};

// Gives one row per case, in the order of cases. A skipped case has no numbers, so its note takes
// the place of the time per record.
std::vector<Row> Rows(const std::vector<CaseSummary>& cases) {
    std::vector<Row> rows;
    for (const CaseSummary& c : cases) {
        if (!c.ran) {
            rows.push_back({c.name, "skipped", c.note, "", ""});
            continue;
        }
        Row row{c.name, Format("%.1f", c.medianSeconds * 1000), "", "", ""};
        // A median of 0.042 s over 1,000,000 records gives 42.0 ns; without records there is
        // nothing to divide by.
        row.perRecord = c.records ? Format("%.1f", c.medianSeconds * 1e9 / double(c.records)) : "-";
        const CaseSummary* reference = Find(cases, ReferenceOf(c));
        // The reference case is compared with itself too and shows 1.00.
        row.ratio = reference && reference->medianSeconds > 0
                        ? Format("%.2f", c.medianSeconds / reference->medianSeconds)
                        : "-";
        // The average leaves out the first operation, whose calls follow in brackets: "0.013 (5)"
        // means 5 calls for the first and 0.013 for each later one.
        row.calls = c.countsCalls ? Format("%.3f", c.callsPerRecord) + " (" + std::to_string(c.firstCalls) + ")" : "";
        rows.push_back(row);
    }
    return rows;
}

struct Goal {
    std::string text;
    std::string measured;
    std::string verdict;  // "met", "missed" or "not measured"
};

// Each call of the two lambdas adds exactly one goal, measured or not, so the list keeps its
// length and order when cases are skipped.
std::vector<Goal> Goals(const std::vector<CaseSummary>& cases) {
    std::vector<Goal> goals;
    // Divides the median of a by that of b. atMost chooses the direction: true sets limit as a
    // ceiling, false as a floor.
    auto ratio = [&](const char* what, const char* a, const char* b, double limit, bool atMost) {
        const CaseSummary* x = Find(cases, a);
        const CaseSummary* y = Find(cases, b);
        if (!x || !y || y->medianSeconds <= 0) {
            goals.push_back({what, "-", "not measured"});
            return;
        }
        double r = x->medianSeconds / y->medianSeconds;
        // The unrounded ratio decides, so 1.004 against a limit of 1 is shown as 1.00 and still
        // missed.
        bool met = atMost ? r <= limit : r >= limit;
        goals.push_back({what, Format("%.2f", r), met ? "met" : "missed"});
    };
    auto calls = [&](const char* what, const char* a, double limit) {
        const CaseSummary* x = Find(cases, a);
        if (!x || !x->countsCalls) {
            goals.push_back({what, "-", "not measured"});
            return;
        }
        goals.push_back({what, Format("%.6f", x->callsPerRecord), x->callsPerRecord <= limit ? "met" : "missed"});
    };
    ratio("buffered NEXT no slower than fgets (time NEXT 0x20 / fgets <= 1)", "NEXT 0x20", "fgets", 1.0, true);
    // Here the case expected to be slower is the numerator, hence the floor: 300 ms for READ
    // against 100 ms for NEXT gives 3.00, which is met.
    ratio("buffered NEXT at least 3x faster than GnuCOBOL (time READ / NEXT 0x20 >= 3)", "GnuCOBOL READ",
          "NEXT 0x20", 3.0, false);
    ratio("aim: buffered NEXT at 0.75 of fgets (time NEXT 0x20 / fgets <= 0.75)", "NEXT 0x20", "fgets", 0.75, true);
    ratio("FILEBUFFERS=64 within 3x the limit (time NEXT 0x20 FILEBUFFERS=64 / read+memchr <= 3)",
          "NEXT 0x20 /FILEBUFFERS=64", "read+memchr", 3.0, true);
    calls("shared NEXT at most 2 system calls per record (per NEXT after the first)", "NEXT 0x42", 2.0);
    ratio("buffered ADD no slower than committed fputs (time ADD 0x12 / fputs+fdatasync <= 1)", "ADD 0x12",
          "fputs+fdatasync", 1.0, true);
    calls("shared ADD at most 4 system calls per record (per ADD after the first)", "ADD 0x42", 4.0);
    return goals;
}

std::string Facts(const RunFacts& facts) {
    char text[256];
    // The cast matches %llu on platforms where uint64_t is unsigned long. MB means 1,000,000
    // bytes.
    std::snprintf(text, sizeof text, "%llu CR LF lines, %.1f MB, record of 80 bytes, %d interleaved rounds (medians)",
                  static_cast<unsigned long long>(facts.records), double(facts.dataBytes) / 1e6, facts.rounds);
    return text;
}

}  // namespace

std::string PlainTable(const std::vector<CaseSummary>& cases, const RunFacts& facts) {
    std::string out = Facts(facts) + "\n\n";
    char line[256];
    // The widths here and in the row format below must stay equal, or the headings no longer stand
    // over their columns.
    std::snprintf(line, sizeof line, "%-28s %10s %10s %10s %18s\n", "case", "median ms", "ns/record",
                  "x fgets/fputs", "syscalls/op (first)");
    out += line;
    for (const Row& row : Rows(cases)) {
        std::snprintf(line, sizeof line, "%-28s %10s %10s %10s %18s\n", row.name.c_str(), row.median.c_str(),
                      row.perRecord.c_str(), row.ratio.c_str(), row.calls.c_str());
        out += line;
    }
    out += "\n";
    for (const Goal& goal : Goals(cases)) out += "[" + goal.verdict + "] " + goal.text + ": " + goal.measured + "\n";
    return out;
}

std::string MarkdownReport(const std::vector<CaseSummary>& cases, const RunFacts& facts) {
    std::string out = "# Benchmark results\n\n" + Facts(facts) + ", on " + facts.machine + ".\n\n";
    out += "| case | median ms | ns/record | × fgets (reading) / × fputs (writing) | system calls per NEXT/ADD after the first (the first) |\n";
    out += "|---|---:|---:|---:|---:|\n";
    for (const Row& row : Rows(cases))
        out += "| " + row.name + " | " + row.median + " | " + row.perRecord + " | " + row.ratio + " | " + row.calls +
               " |\n";
    out += "\n| goal | measured | verdict |\n|---|---:|---|\n";
    for (const Goal& goal : Goals(cases)) out += "| " + goal.text + " | " + goal.measured + " | " + goal.verdict + " |\n";
    return out;
}
