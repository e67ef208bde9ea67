// What copy gives a target besides its bytes: a new target the source's
// permissions (as cp gives them), an existing one its own; and a directory
// named as the target takes the copy under the source's name.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(CopyModes, ANewTargetGetsTheSourcesPermissionsAnExistingOneKeepsItsOwn) {
    struct Case {
        unsigned source;
        bool targetExists;
        unsigned expected;  // under umask 022
    };
    const Case cases[] = {
        {0755, false, 0755}, {0700, false, 0700}, {0644, false, 0644}, {0666, false, 0644},
        {0444, false, 0444}, {0755, true, 0600},  {0600, true, 0600},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("script.sh"), "#!/bin/sh\necho hi\n");
        ASSERT_EQ(chmod(dir.File("script.sh").c_str(), c.source), 0);
        if (c.targetExists) {
            WriteFile(dir.File("out.sh"), "old\n");
            ASSERT_EQ(chmod(dir.File("out.sh").c_str(), 0600), 0);
        }
        const AscResult result = RunShell(dir.path(), "umask 022; asc copy -q --to-eol lf script.sh out.sh");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(dir.File("out.sh")), "#!/bin/sh\necho hi\n");
        EXPECT_EQ(ModeOf(dir.File("out.sh")), c.expected) << std::oct << c.source << (c.targetExists ? " onto 0600" : "");
    }
}

TEST(CopyModes, ADirectoryTakesTheCopyUnderTheSourcesName) {
    for (const char* target : {"d", "d/", "./d/"}) {
        TempDir dir;
        ASSERT_EQ(mkdir(dir.File("d").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.File("src").c_str(), 0755), 0);
        WriteFile(dir.File("src/a.txt"), "a\n");
        const AscResult result = RunAsc(dir.path(), std::string("copy src/a.txt ") + target);
        EXPECT_EQ(result.status, 0) << target << ": " << result.err;
        EXPECT_EQ(result.out, "1 record copied\n") << target;
        EXPECT_EQ(ReadFile(dir.File("d/a.txt")), "a\r\n") << target;
        EXPECT_EQ(Names(dir.File("d")), (std::vector<std::string>{"a.txt"})) << target;
    }
    // A name ending in a slash that is no directory is not taken for a file.
    TempDir dir;
    WriteFile(dir.File("a.txt"), "a\n");
    const AscResult missing = RunAsc(dir.path(), "copy a.txt nodir/");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.txt"}));
}

}  // namespace
