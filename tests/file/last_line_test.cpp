// How a file's last bytes end its last line, as the scanner reads them: the
// judgement the first append makes before it writes.
#include <gtest/gtest.h>

#include <string>

#include "textio/last_line.h"

namespace {

struct Case {
    const char* name;
    std::string tail;
    bool atFileStart;
    std::string end;  // E
    bool ended;
    uint32_t endFrom;  // what is written first: E from here on
};

LastLineEnd Judge(const Case& c, bool ctrlZEnds = true) {
    const LineEndFormat format{c.end.data(), uint32_t(c.end.size()), ctrlZEnds};
    return JudgeLastLine(c.tail.data(), uint32_t(c.tail.size()), c.atFileStart, format);
}

TEST(LastLine, IsJudgedAsTheScannerReadsIt) {
    const Case cases[] = {
        {"ended", "ab\r\n", true, "\r\n", true, 0},
        {"not ended", "ab", true, "\r\n", false, 0},
        // A lone CR is data when E is CR LF: E whole follows it.
        {"half an end", "ab\r", true, "\r\n", false, 0},
        {"a Ctrl-Z inside ends a line", "ab\x1A", true, "\r\n", true, 0},
        // x, E at 1, then "a": E behind it would be found at the a.
        {"repeating E, one over", "xaaa", true, "aa", false, 1},
        {"repeating E, even", "xaaaa", true, "aa", true, 0},
        {"repeating E, alone", "a", true, "aa", false, 1},
        {"three repeating bytes", "xaaaa", true, "aaa", false, 1},
        {"CR CR LF ended", "x\r\r\r\n", true, "\r\r\n", true, 0},
        {"CR CR LF, two CRs", "x\r\r", true, "\r\r\n", false, 0},
        // Not the file's start: the reading begins where no E can cross.
        {"tail inside a line", "cdef\r\ngh", false, "\r\n", false, 0},
        {"tail starts inside an E", "\nab\r\n", false, "\r\n", true, 0},
        // "b" stops any "aa" from crossing; the run after it reads as from
        // the file's start: E, E, then an a over.
        {"tail mid-run, run after a b", "aaabaaaaa", false, "aa", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LastLineEnd judged = Judge(c);
        EXPECT_EQ(judged.ended, c.ended);
        if (!c.ended) EXPECT_EQ(judged.endFrom, c.endFrom);
    }
}

TEST(LastLine, CtrlZAsDataEndsNoLine) {
    const Case c{"Ctrl-Z as data", "ab\x1A", true, "\r\n", false, 0};
    EXPECT_FALSE(Judge(c, false).ended);
    EXPECT_TRUE(Judge(c, true).ended);
}

TEST(LastLine, TheClosingRunOfCtrlZsIsCountedWhole) {
    EXPECT_EQ(ClosingCtrlZRun("ab\r\n\x1A\x1A\x1A", 7), 3u);
    EXPECT_EQ(ClosingCtrlZRun("a\x1A" "b", 3), 0u);
    EXPECT_EQ(ClosingCtrlZRun("\x1A\x1A", 2), 2u);
}

}  // namespace
