// ascbench: times the driver's reading and writing against the tools a user
// would otherwise pick, on data it makes itself, in interleaved rounds.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "asc/driver_path.h"
#include "bench/bench_cases.h"
#include "bench/bench_report.h"
#include "bench/growth.h"
#include "qk7run/runtime.h"

namespace {

// The values set here are the defaults the command line shows and keeps when an option is absent,
// so changing one changes the help text as well.
struct Options {
    uint64_t records = 1000000;
    int rounds = 5;
    std::string output = QK_SOURCE_DIR "/bench/RESULTS.md";
    std::string directory;  // empty: a fresh directory under /tmp
    std::string only;       // not empty: the one case to run (for profiling)
    uint64_t growthBytes = 10 * 1000 * 1000;  // size of each growth data set; 0: no growth table
    bool big = false;       // the growth table also reads files of 100 MB and 1 GB
};

// The first "model name" line is enough, since the file repeats it for each logical processor. The
// + 2 steps over the colon and the blank after it. Where the file or the line is missing, the text
// stays "unknown processor".
std::string Machine() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model = "unknown processor";
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

// The names are more than labels: --only is compared with them in full, and Run decides whether to
// compile the COBOL programs by the prefix "GnuCOBOL".
std::vector<BenchCase> Cases(bool withCobol) {
    std::vector<BenchCase> cases = {
        {"NEXT 0x20", false, [](const BenchContext& c) { return DriverRead(c, 0x20, ""); }},
        {"NEXT 0x20 /FILEBUFFERS=64", false, [](const BenchContext& c) { return DriverRead(c, 0x20, "/FILEBUFFERS=64"); }},
        {"NEXT 0x20 /QUICKSCAN=OFF", false,
         [](const BenchContext& c) { return DriverRead(c, 0x20, "/QUICKSCAN=OFF"); }},
        {"NEXT 0x42", false, [](const BenchContext& c) { return DriverRead(c, 0x42, ""); }},
        {"fgets", false, StdioRead},
        {"read+memchr", false, MemchrCount},
        {"ADD 0x12", true, [](const BenchContext& c) { return DriverWrite(c, 0x12); }},
        {"ADD 0x42", true, [](const BenchContext& c) { return DriverWrite(c, 0x42); }},
        {"fputs", true, StdioWrite},
        {"fputs+fdatasync", true, StdioWriteSynced},
    };
    if (withCobol) {
        // Position 6 is just behind the six reading cases, so the COBOL read joins them ahead of
        // "ADD 0x12". Adding or removing a reading case above means changing this number.
        cases.insert(cases.begin() + 6, {"GnuCOBOL READ", false, CobolRead});
        cases.push_back({"GnuCOBOL READ+WRITE", true, CobolCopy});
    }
    return cases;
}

// Takes its own copy, so sorting leaves the caller's order alone. Five values give the one at
// index 2; 1, 2, 3 and 10 give (2 + 3) / 2 = 2.5. The list must not be empty, which the caller
// checks.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Run(const Options& options) {
    std::string path = DriverLibraryPath();
    // Stays in scope until Run returns, because context.entry is taken from its record and the
    // driver cases need it in every round.
    qk7::LoadedDriver driver(path, kRegistrationSymbol, kDriverName);
    if (!driver.ok()) {
        std::fprintf(stderr, "ascbench: %s: %s\n", path.c_str(), driver.error().c_str());
        return 1;
    }
    std::string directory = options.directory;
    // Remembered before directory is filled in, since only a directory made here may be removed at
    // the end.
    bool madeDirectory = directory.empty();
    if (madeDirectory) {
        // An array rather than a pointer to a literal: mkdtemp writes the chosen name over the X
        // characters.
        char pattern[] = "/tmp/ascbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("ascbench: mkdtemp");
            return 1;
        }
        directory = pattern;
    }

    BenchData data = MakeLines(options.records);
    BenchContext context;
    context.directory = directory;
    context.input = directory + "/input.txt";
    context.data = &data;
    context.entry = driver.record()->entry;
    // Clipping and joining happen here, ahead of the rounds, so the fputs cases time only the
    // writing of finished lines.
    for (std::string_view line : data.lines)
        context.writeLines.push_back(std::string(WrittenLine(line, kBenchRecordLength)) + "\r\n");
    if (!WriteCrLfFile(context.input, data)) {
        std::fprintf(stderr, "ascbench: cannot write %s\n", context.input.c_str());
        return 1;
    }
    std::string cobolNote;
    // A profiling run of one of the other cases does not compile the programs.
    const bool wantCobol = options.only.empty() || options.only.rfind("GnuCOBOL", 0) == 0;
    bool withCobol = wantCobol && CompileCobol(&context, &cobolNote);
    if (wantCobol && !withCobol) std::fprintf(stderr, "ascbench: GnuCOBOL cases skipped: %s\n", cobolNote.c_str());

    std::vector<BenchCase> cases = Cases(withCobol);
    // --only may also name a row of the growth table, which then runs alone.
    std::vector<GrowthShape> shapes = GrowthShapes(options.growthBytes, options.big);
    // A name usually empties one of the two lists. A case name leaves no shapes, so the growth
    // table is skipped; a shape name leaves no cases, so the rounds measure nothing. Only when
    // both are empty is the name unknown.
    if (!options.only.empty()) {
        std::erase_if(cases, [&](const BenchCase& c) { return c.name != options.only; });
        std::erase_if(shapes, [&](const GrowthShape& g) { return g.name != options.only; });
        if (cases.empty() && shapes.empty()) {
            std::fprintf(stderr, "ascbench: no case is named \"%s\"\n", options.only.c_str());
            return 1;
        }
    }
    // Sized after the erasing above, because measured[i] belongs to cases[i] from here on.
    std::vector<std::vector<Measurement>> measured(cases.size());
    bool failed = false;
    // Rounds are the outer loop, so the cases run A B C, A B C, and a slow spell of the machine is
    // spread over them instead of falling on one.
    for (int round = 0; round < options.rounds && !failed; ++round) {
        for (size_t i = 0; i < cases.size() && !failed; ++i) {
            // A quick run that missed data must not count as a fast one: 999,999 records out of
            // 1,000,000 become an error, which ends both loops.
            Measurement m = cases[i].run(context);
            if (m.error.empty() && m.records != options.records)
                m.error = "handled " + std::to_string(m.records) + " records, not " + std::to_string(options.records);
            if (!m.error.empty()) {
                std::fprintf(stderr, "ascbench: %s: %s\n", cases[i].name.c_str(), m.error.c_str());
                failed = true;
            }
            measured[i].push_back(m);
        }
        std::fprintf(stderr, "ascbench: round %d of %d done\n", round + 1, options.rounds);
    }

    std::vector<CaseSummary> summaries;
    // After a failure some cases may have no measurement, hence the tests for empty lists before
    // Median and back().
    for (size_t i = 0; i < cases.size(); ++i) {
        CaseSummary s;
        s.name = cases[i].name;
        s.writes = cases[i].writes;
        s.ran = !failed;
        std::vector<double> seconds;
        for (const Measurement& m : measured[i]) seconds.push_back(m.seconds);
        if (!seconds.empty()) s.medianSeconds = Median(seconds);
        if (!measured[i].empty()) {
            // Only the seconds are a median; the record and call counts are those of the last
            // round.
            const Measurement& last = measured[i].back();
            s.records = last.records;
            s.countsCalls = last.countsCalls;
            // Per operation sent, as the goals count them.
            s.callsPerRecord = last.operations ? double(last.systemCalls) / double(last.operations) : 0;
            s.firstCalls = last.firstCalls;
        }
        summaries.push_back(s);
    }
    // The skipped row appears only in a full run. With --only naming a COBOL case that did not
    // compile, no case is left and Run has already returned.
    if (!withCobol && options.only.empty()) summaries.push_back({"GnuCOBOL", false, false, cobolNote});
    // The input's size has to be read before the scratch directory is removed.
    RunFacts facts{options.records, uint64_t(FileBytes(context.input)), options.rounds, Machine()};
    std::vector<GrowthRow> growth;
    // Growth files go into the same scratch directory, so this too comes before the removal.
    if (!failed && options.growthBytes > 0 && !shapes.empty()) {
        growth = RunGrowth(context, shapes, options.rounds);
        for (const GrowthRow& row : growth)
            if (!row.error.empty()) {
                std::fprintf(stderr, "ascbench: %s: %s\n", row.shape.name.c_str(), row.error.c_str());
                failed = true;
            }
    }

    // Done before the test of failed, so that a failed measurement also cleans up. A directory
    // given with --dir is kept.
    if (madeDirectory) (void)std::system(("rm -rf '" + directory + "'").c_str());  // scratch only
    if (failed) return 1;
    std::fputs(PlainTable(summaries, facts).c_str(), stdout);
    if (!growth.empty()) std::printf("\n%s", GrowthPlain(growth).c_str());
    // Opening truncates the file, so it waits until the measurements have succeeded; a failed one
    // leaves earlier results in place.
    std::ofstream markdown(options.output);
    markdown << MarkdownReport(summaries, facts);
    if (!growth.empty()) markdown << "\nCost as the work grows (the same rounds, each data set its own file):\n\n" << GrowthMarkdown(growth);
    // A stream keeps its failure state, so this one test covers the opening, the writes and the
    // flush.
    if (!markdown.flush()) {
        std::fprintf(stderr, "ascbench: cannot write %s\n", options.output.c_str());
        return 1;
    }
    std::printf("\nwritten to %s\n", options.output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"ascbench: the ASCII driver's NEXT and ADD against fgets, fputs, read+memchr and GnuCOBOL"};
    Options options;
    // The lower bounds of 1 here and for --rounds give every selected case data to handle and
    // Median at least one value.
    app.add_option("--records", options.records, "lines of data to make")->check(CLI::Range(uint64_t(1), uint64_t(100000000)))->capture_default_str();
    app.add_option("--rounds", options.rounds, "interleaved rounds; medians are reported")->check(CLI::Range(1, 100))->capture_default_str();
    app.add_option("--output", options.output, "the Markdown file to write")->capture_default_str();
    app.add_option("--dir", options.directory, "scratch directory (default: a new one under /tmp, removed after)");
    app.add_option("--only", options.only, "run only the case or growth row of this name, e.g. \"NEXT 0x20\" (for profiling)");
    app.add_option("--growth-bytes", options.growthBytes, "bytes of each data set of the growth table (0: none)")->capture_default_str();
    app.add_flag("--big", options.big, "the growth table also reads files of 100 MB and 1 GB");
    // The macro returns from main by itself for --help or a rejected value, so Run sees only
    // options that passed their checks.
    CLI11_PARSE(app, argc, argv);
    return Run(options);
}
