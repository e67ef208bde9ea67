// The progress bar of a copy on terminals of any width: one line that never
// wraps, shortened down to a bare percentage, and cleared by Ctrl-C.
#include <gtest/gtest.h>

#include "asc/progress.h"
#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

// Every width gets a line shorter than itself; what it keeps, by width.
TEST(ProgressLine, FitsEveryWidthAndKeepsThePercentage) {
    const ProgressFigures figures{423, 1234567, 2.5e6, 3725};
    struct Case {
        int width;
        bool bar;
        bool records;
        bool rate;
    };
    const Case cases[] = {
        {120, true, true, true}, {80, true, true, true},    {60, true, true, true},  {46, false, true, true},
        {40, true, true, false}, {30, false, true, false}, {20, true, false, false}, {12, false, false, false},
        {6, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string line = ProgressLine(c.width, figures);
        EXPECT_LT(line.size(), size_t(c.width)) << c.width << ": " << line;
        EXPECT_NE(line.find("42.3%"), std::string::npos) << c.width << ": " << line;
        EXPECT_EQ(line.rfind("[", 0) == 0, c.bar) << c.width << ": " << line;
        EXPECT_EQ(line.find("1234567 records") != std::string::npos, c.records) << c.width << ": " << line;
        EXPECT_EQ(line.find("2.5 MB/s, 1:02:05 left") != std::string::npos, c.rate) << c.width << ": " << line;
    }
    // Narrower than the percentage itself: nothing rather than a wrap.
    EXPECT_EQ(ProgressLine(5, figures), "");
    EXPECT_EQ(ProgressLine(0, figures), "");
}

// The bar's drawings in what a terminal received: each from a carriage
// return to the erase to the line's end.
std::vector<std::string> Drawings(const std::string& screen) {
    std::vector<std::string> drawn;
    for (size_t at = screen.find('\r'); at != std::string::npos; at = screen.find('\r', at + 1)) {
        const size_t end = screen.find("\033[K", at);
        if (end == std::string::npos) break;
        if (end > at + 1) drawn.push_back(screen.substr(at + 1, end - at - 1));
    }
    return drawn;
}

// Under a pseudo-terminal of 30 columns the bar stays on one line, and
// Ctrl-C (SIGINT) leaves the line cleared.
TEST(ProgressBar, OnATerminalOf30ColumnsStaysOneLineAndCtrlCClearsIt) {
    TempDir dir;
    ASSERT_EQ(RunShell(dir.path(), "seq 3000000 > big.txt").status, 0);
    const AscResult finished = RunShell(dir.path(), "script -qfec 'stty cols 30; asc copy big.txt out.txt' /dev/null");
    ASSERT_EQ(finished.status, 0) << finished.out;
    const std::vector<std::string> drawn = Drawings(finished.out);
    ASSERT_FALSE(drawn.empty()) << finished.out.substr(0, 200);
    for (const std::string& line : drawn) {
        EXPECT_LT(line.size(), 30u) << line;
        EXPECT_NE(line.find('%'), std::string::npos) << line;
    }
    const AscResult interrupted =
        RunShell(dir.path(), "script -qfec 'stty cols 30; timeout -s INT 0.4 asc copy big.txt other.txt' /dev/null");
    if (interrupted.out.find("records copied") != std::string::npos) GTEST_SKIP() << "the copy ended before Ctrl-C";
    const std::string kClear = "\r\033[K";
    ASSERT_GE(interrupted.out.size(), kClear.size());
    EXPECT_FALSE(Drawings(interrupted.out).empty()) << interrupted.out.substr(0, 200);
    EXPECT_EQ(interrupted.out.substr(interrupted.out.size() - kClear.size()), kClear);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"big.txt", "out.txt"}));
}

}  // namespace
