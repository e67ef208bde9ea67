// asc check keeps its memory flat however many findings it makes: each goes
// out as it is found. Its own test program, so that the peak of the children
// it has waited for (getrusage) is that of the checks run here.
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

#if !defined(_WIN32)
// The largest resident size of any child waited for so far, in KiB.
long ChildrenPeakKiB() {
    struct rusage usage {};
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
}

// Two million lines with a trailing blank each: two million findings, in
// text and in JSON, under 64 MiB (one finding kept per line read).
TEST(CheckMemory, TwoMillionFindingsStayUnder64MiB) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in quarantine and maps shadow
    // memory beside it: the peak would be the sanitizer's, not asc's.
    GTEST_SKIP() << "the plain build measures asc's own memory";
#endif
    TempDir dir;
    {
        std::FILE* out = std::fopen(dir.File("blanks.txt").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < 2000000; ++i) std::fputs("x \n", out);
        ASSERT_EQ(std::fclose(out), 0);
    }
    AscResult json = RunShell(dir.path(), "asc check --json blanks.txt | tail -c 100");
    EXPECT_NE(json.out.find("\"lines\":2000000,\"endOfRecord\":\"lf\",\"lineEnds\":{\"lf\":2000000},"
                            "\"counts\":{\"trailing-blank\":2000000}}\n"),
              std::string::npos)
        << json.out;
    AscResult text = RunShell(dir.path(), "asc check blanks.txt | tail -n 2");
    EXPECT_EQ(text.out,
              "blanks.txt: ... 1999990 more line(s) with: trailing blanks\n"
              "blanks.txt: 2000000 line(s), end of record lf, record 1024: 2000000 trailing-blank\n");
    const long peak = ChildrenPeakKiB();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "KiB at the peak";
}
#endif

}  // namespace
