// Names and links as asc meets them on real systems: target names at the
// longest a directory takes, symbolic links that name no file yet, scripts
// that are no files, and files whose size the system does not tell.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

#if !defined(_WIN32)
// The hidden name a copy is put in place under stays within 255 bytes, so a
// target name of up to 255 bytes is copied (once the copy spun for ever).
TEST(Names, ATargetOfTheLongestNameIsCopied) {
    for (size_t length : {240u, 250u, 255u}) {
        TempDir dir;
        WriteFile(dir.File("src.txt"), "a\nb\n");
        const std::string name(length, 'n');
        for (bool exists : {false, true}) {
            if (exists) WriteFile(dir.File(name), "old\r\n");
            AscResult result = RunShell(dir.path(), "timeout 20 asc copy -q src.txt " + name);
            EXPECT_EQ(result.status, 0) << length << ": " << result.err;
            EXPECT_EQ(ReadFile(dir.File(name)), "a\r\nb\r\n") << length;
            EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{name, "src.txt"})) << length;
        }
    }
}

// A symbolic link that names no file is written through, as the runtime's
// COPY does: the file it names is made, the link stays.
TEST(Names, ACopyOntoADanglingLinkWritesThroughIt) {
    TempDir dir;
    WriteFile(dir.File("src.txt"), "new\n");
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub/real.txt", dir.File("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("link.txt", dir.File("chain.txt").c_str()), 0);
    AscResult result = RunAsc(dir.path(), "copy -q src.txt chain.txt");
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(lstat(dir.File("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(lstat(dir.File("chain.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(dir.File("sub/real.txt")), "new\r\n");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"chain.txt", "link.txt", "src.txt", "sub"}));
    EXPECT_EQ(Names(dir.File("sub")), (std::vector<std::string>{"real.txt"}));
}

// A script that cannot be read is an error, not an empty run; - is standard
// input.
TEST(Names, RunReadsFilesOnlyAndDashIsStandardInput) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("adir").c_str(), 0755), 0);
    AscResult directory = RunAsc(dir.path(), "run adir");
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err, "asc: adir: cannot be read: Is a directory\n");
    AscResult memory = RunAsc(dir.path(), "run /proc/self/mem");
    EXPECT_EQ(memory.status, 1);
    EXPECT_EQ(memory.err, "asc: /proc/self/mem: cannot be read: Input/output error\n");
    AscResult dash = RunAsc(dir.path(), "run -", "file t.txt create\nCREATE\nOPEN 0x12\nADD \"x\"\nCLOSE\n");
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, "CREATE 0\nOPEN 0\nADD 0\nCLOSE 0\n");
    EXPECT_EQ(ReadFile(dir.File("t.txt")), "x\r\n");
}

// sysfs tells 4096 bytes for every file: what lies past the data read is no
// Ctrl-Z's hiding.
TEST(Names, ASysfsFileGetsNoCtrlZWarning) {
    const char* file = "/sys/kernel/uevent_seqnum";
    struct stat info {};
    if (stat(file, &info) != 0) GTEST_SKIP() << file << " is not here";
    TempDir dir;
    AscResult result = RunAsc(dir.path(), std::string("cat ") + file);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(result.out.empty());
    AscResult check = RunAsc(dir.path(), std::string("check ") + file);
    EXPECT_EQ(check.out.find("Ctrl-Z"), std::string::npos) << check.out;
}
#endif

}  // namespace
