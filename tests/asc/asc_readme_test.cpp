// The README's examples are run here against the built asc, so that they
// cannot drift from what the tool prints. In the README, an indented block
// whose first line starts with "$ " is a session: each "$ " line is a shell
// command, and the lines after it, up to the next "$ ", are what it prints
// (standard output and error together). An indented block whose first line
// is "# NAME: ..." is a file that later sessions use. Every block runs in one
// scratch directory, in the README's order.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/asc_runner.h"
#include "qk7run/runtime.h"

namespace {

using namespace asc_testing;

std::vector<std::string> ReadmeLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(QK_SOURCE_DIR "/README.md"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Indented(const std::string& line) { return line.rfind("    ", 0) == 0; }

// The indented blocks, each without its indent; an empty line belongs to a
// block when the block goes on after it.
std::vector<std::vector<std::string>> IndentedBlocks() {
    const std::vector<std::string> lines = ReadmeLines();
    std::vector<std::vector<std::string>> blocks;
    size_t i = 0;
    while (i < lines.size()) {
        if (!Indented(lines[i])) {
            ++i;
            continue;
        }
        std::vector<std::string> block;
        while (i < lines.size()) {
            if (Indented(lines[i])) {
                block.push_back(lines[i].substr(4));
                ++i;
            } else if (lines[i].empty() && i + 1 < lines.size() && Indented(lines[i + 1]) && !block.empty() &&
                       block[0].rfind("$ ", 0) == 0) {
                block.push_back("");
                ++i;
            } else {
                break;
            }
        }
        blocks.push_back(block);
    }
    return blocks;
}

struct Step {
    std::string command;
    std::string expected;
};

TEST(Readme, TheSetUpCommandsAreTheFirstTwoIndentedLines) {
    const auto blocks = IndentedBlocks();
    ASSERT_FALSE(blocks.empty());
    ASSERT_GE(blocks[0].size(), 2u);
    EXPECT_EQ(blocks[0][0].rfind("scripts/setup.sh && cmake -S . -B build", 0), 0u) << blocks[0][0];
    EXPECT_EQ(blocks[0][1], "scripts/setup.sh --all && scripts/test-all.sh");
}

// The first command ends by showing asc at work on a file of the repository:
// its check, then its lines converted to LF on standard output.
TEST(Readme, TheFirstCommandShowsAConversionOfARepositoryFile) {
    const std::string first = IndentedBlocks()[0][0];
    const std::string built = "--target asc && ";
    const size_t at = first.find(built);
    ASSERT_NE(at, std::string::npos) << first;
    std::string shown = first.substr(at + built.size());
    // The asc built here, which RunShell puts on PATH.
    for (size_t p; (p = shown.find("./build/asc")) != std::string::npos;) shown.replace(p, 11, "asc");
    const size_t then = shown.find("; ");
    ASSERT_NE(then, std::string::npos) << shown;
    const AscResult check = RunShell(QK_SOURCE_DIR, shown.substr(0, then));
    EXPECT_EQ(check.status, 1) << check.err;  // the file holds tabs and trailing blanks
    EXPECT_NE(check.out.find("examples/report.txt:3: tab"), std::string::npos) << check.out;
    const AscResult converted = RunShell(QK_SOURCE_DIR, shown.substr(then + 2));
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    std::istringstream lines(converted.out);
    int shownLines = 0;
    for (std::string line; std::getline(lines, line); ++shownLines) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '$') << line;
        EXPECT_EQ(line.find("^M"), std::string::npos) << line;
    }
    EXPECT_EQ(shownLines, 5);
}

TEST(Readme, EveryExamplePrintsWhatItShows) {
    TempDir dir;
    int sessions = 0, files = 0;
    for (const auto& block : IndentedBlocks()) {
        if (block.empty()) continue;
        if (block[0].rfind("# ", 0) == 0 && block[0].find(':') != std::string::npos) {
            const std::string name = block[0].substr(2, block[0].find(':') - 2);
            if (name.find(' ') != std::string::npos) continue;  // a comment, not a file's name
            std::string content;
            for (const std::string& line : block) content += line + "\n";
            WriteFile(dir.File(name), content);
            ++files;
            continue;
        }
        if (block[0].rfind("$ ", 0) != 0) continue;
#if defined(_WIN32)
        // Windows takes the trace settings from WIN.INI, not from QK_PROFILE
        // (tests/win32/win_ini_trace_test.cpp shows that session's outcome).
        if (std::any_of(block.begin(), block.end(),
                        [](const std::string& line) { return line.find("QK_PROFILE=") != std::string::npos; }))
            continue;
#endif
        ++sessions;
        std::vector<Step> steps;
        for (const std::string& line : block) {
            if (line.rfind("$ ", 0) == 0)
                steps.push_back(Step{line.substr(2), ""});
            else
                steps.back().expected += line + "\n";
        }
        for (const Step& step : steps) {
            AscResult result = RunShell(dir.path(), "(" + step.command + ") 2>&1");
            EXPECT_EQ(result.out, step.expected) << "$ " << step.command;
        }
    }
    EXPECT_GE(sessions, 8);  // the quick start, run and tracing
    EXPECT_GE(files, 1);
}

// The error table gives each code the runtime's own message.
TEST(Readme, TheErrorTableHasTheRuntimesMessages) {
    const std::vector<std::string> lines = ReadmeLines();
    size_t at = 0;
    while (at < lines.size() && lines[at] != "### Error codes") ++at;
    ASSERT_LT(at, lines.size());
    int rows = 0;
    for (++at; at < lines.size() && lines[at].rfind("#", 0) != 0; ++at) {
        int code = 0;
        char message[200] = {};
        if (std::sscanf(lines[at].c_str(), "| %d | %199[^|]|", &code, message) != 2) continue;
        std::string text = message;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(text, qk7::ErrorMessage(code)) << "code " << code;
        ++rows;
    }
    EXPECT_GE(rows, 20);
}

}  // namespace
