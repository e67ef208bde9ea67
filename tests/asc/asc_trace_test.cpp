// A traced asc run names every file in the trace log as the user named it,
// also where the driver opens it under another name: the unnamed copy that
// takes the target's place at the end, the scratch file of a copy to
// standard output, the spool of standard input. (On Windows the settings
// come from WIN.INI instead of QK_PROFILE: tests/win32 traces there.)
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;
using testing_support::SplitLines;

// The file each trace line names: the text between `file "` and the next quote.
std::vector<std::string> NamedFiles(const std::string& log) {
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(log)) {
        const size_t from = line.find("] file \"");
        if (from == std::string::npos) {
            names.push_back("(not a trace line) " + line);
            continue;
        }
        const size_t start = from + 8;
        names.push_back(line.substr(start, line.find('"', start) - start));
    }
    return names;
}

TEST(TracedCopy, TheLogNamesSourceAndTargetAsTheUserDid) {
    const struct {
        const char* what;
        const char* arguments;
        Files before;
        std::vector<std::string> names;  // the files the log may name; each must appear
    } cases[] = {
        {"a new target", "copy src.txt dst.txt", {{"src.txt", "a\r\nb\r\n"}}, {"src.txt", "dst.txt"}},
        {"a target replaced", "copy src.txt dst.txt",
         {{"src.txt", "a\r\nb\r\n"}, {"dst.txt", "old\r\n"}}, {"src.txt", "dst.txt"}},
        {"standard output", "copy src.txt -", {{"src.txt", "a\r\nb\r\n"}}, {"src.txt", "-"}},
        {"standard input", "copy - dst.txt", {}, {"-", "dst.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteAll(dir, c.before);
        WriteFile(dir.File("profile.ini"), "[QKASCII]\r\nProfile=1\r\nTraceFile=" + dir.File("trace.log") + "\r\n");
        const AscResult result = RunAsc(dir.path(), c.arguments, "a\r\nb\r\n", "QK_PROFILE=" + dir.File("profile.ini"));
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> named = NamedFiles(ReadFile(dir.File("trace.log")));
        ASSERT_FALSE(named.empty());
        for (const std::string& name : named)
            EXPECT_NE(std::find(c.names.begin(), c.names.end(), name), c.names.end()) << "the log names " << name;
        for (const std::string& name : c.names)
            EXPECT_NE(std::find(named.begin(), named.end(), name), named.end()) << name << " is not in the log";
    }
}

}  // namespace
