// The name check, copying and renaming that the driver's OPEN, REMOVE, COPY
// and RENAME rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(ChkName, HandsBackTheNameToUseOrRefusesIt) {
    // 259 characters and the terminator fill the 260-byte buffer exactly.
    const std::string longest(259, 'n');
    const struct {
        const char* name;
        const char* extension;
        int32_t code;
        std::string result;
    } cases[] = {
        {"data.txt", ".", 0, "data.txt"},
        {"dir/data", ".", 0, "dir/data"},          // "." is no default extension
        {"data.txt    ", ".", 0, "data.txt"},      // blank padding from a fixed-length field
        {"  lead", ".", 0, "  lead"},
        {"name", "txt", 0, "name.txt"},
        {"name", ".txt", 0, "name.txt"},
        {"name.dat", ".txt", 0, "name.dat"},
        {"dir.d/name", ".txt", 0, "dir.d/name.txt"},
        {"name", nullptr, 0, "name"},
        {longest.c_str(), ".", 0, longest},
        {"", ".", kErrBadName, ""},
        {"    ", ".", kErrBadName, ""},
        {nullptr, ".", kErrBadName, ""},
    };
    for (const auto& c : cases) {
        char buffer[260];
        // Filled with 'x' so that a buffer left untouched cannot pass for an empty string. A
        // refused name must still leave an empty result.
        std::memset(buffer, 'x', sizeof buffer);
        // Streaming a null char pointer is undefined, hence the substitute text.
        EXPECT_EQ(_drv_ChkName(c.name, buffer, c.extension, 0), c.code) << (c.name ? c.name : "(null)");
        EXPECT_EQ(std::string(buffer), c.result) << (c.name ? c.name : "(null)");
    }
}

TEST(ChkName, NamesThatDoNotFitTheBufferAreRefused) {
    char buffer[260];
    // One character more than fits, as the terminator would be byte 261.
    const std::string tooLong(260, 'n');
    EXPECT_EQ(_drv_ChkName(tooLong.c_str(), buffer, ".", 0), kErrBadName);
    // 256 characters fit alone, but ".txt" makes 260 and the terminator 261. The check must
    // therefore measure the completed name, not the one passed in.
    const std::string fitsUntilCompleted(256, 'n');
    EXPECT_EQ(_drv_ChkName(fitsUntilCompleted.c_str(), buffer, "txt", 0), kErrBadName);
    EXPECT_EQ(_drv_ChkName(fitsUntilCompleted.c_str(), buffer, ".", 0), 0);
}

class CopyOrRename : public ::testing::Test {
protected:
    // Lists what is in the directory, which lets the tests notice a temporary file that a copy
    // left behind.
    std::set<std::string> Entries() const { return dir_.Entries(); }
    std::string Path(const std::string& name) const { return dir_.File(name); }
    TempDir dir_;
};

TEST_F(CopyOrRename, CopyWritesTheTargetAndKeepsTheSource) {
    WriteFile(Path("src.txt"), "line one\r\nline two\r\n");
#if !defined(_WIN32)
    ::chmod(Path("src.txt").c_str(), 0640);
#endif
    // Longer than the source, so a copy that wrote over it without cutting it would leave a
    // visible tail.
    WriteFile(Path("dst.txt"), "older and longer contents of the target");
    // The last argument chooses the action: 0 copies, 1 renames.
    ASSERT_EQ(_drv_CopyOrRenameFile(Path("src.txt").c_str(), Path("dst.txt").c_str(), 0), 0);
    EXPECT_EQ(ReadFile(Path("dst.txt")), "line one\r\nline two\r\n");
    EXPECT_EQ(ReadFile(Path("src.txt")), "line one\r\nline two\r\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "dst.txt"})) << "a temporary was left behind";
#if !defined(_WIN32)
    // The copy is a new file with the source's permission bits, less the umask.
    struct stat info {};
    ASSERT_EQ(::stat(Path("dst.txt").c_str(), &info), 0);
    // The umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 the result is 0640; with 077 it is 0600.
    EXPECT_EQ(info.st_mode & 0777, 0640u & ~mask);
#endif
}

TEST_F(CopyOrRename, ACopyThatFailsLeavesTheTargetAsItWas) {
    WriteFile(Path("dst.txt"), "keep me");
    // On POSIX a directory can be opened for reading, and just the read fails. That makes it a
    // source whose error comes late.
    ASSERT_TRUE(std::filesystem::create_directory(Path("adir")));
    const struct {
        std::string source;
        int32_t code;
    } cases[] = {
        {Path("absent.txt"), kErrFileNotFound},
        {Path("nodir/absent.txt"), kErrPathNotFound},
        {Path("adir"), kErrAccessDenied},  // opens, then reading fails after the copy began
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_drv_CopyOrRenameFile(c.source.c_str(), Path("dst.txt").c_str(), 0), c.code) << c.source;
        EXPECT_EQ(ReadFile(Path("dst.txt")), "keep me");
        // The temporary must be gone too, even when the failure came after the copy had begun.
        EXPECT_EQ(Entries(), (std::set<std::string>{"dst.txt", "adir"})) << c.source;
    }
}

TEST_F(CopyOrRename, RenameMovesTheFileButNeverReplacesOne) {
    WriteFile(Path("a.txt"), "alpha");
    WriteFile(Path("b.txt"), "beta");
    ASSERT_EQ(_drv_CopyOrRenameFile(Path("a.txt").c_str(), Path("c.txt").c_str(), 1), 0);
    EXPECT_FALSE(FileExists(Path("a.txt")));
    EXPECT_EQ(ReadFile(Path("c.txt")), "alpha");

    // A POSIX rename silently replaces an existing target, so the check has to be made separately.
    // Both files must come out unchanged.
    EXPECT_EQ(_drv_CopyOrRenameFile(Path("c.txt").c_str(), Path("b.txt").c_str(), 1), kErrFileExists);
    EXPECT_EQ(ReadFile(Path("b.txt")), "beta");
    EXPECT_EQ(ReadFile(Path("c.txt")), "alpha");
}

TEST_F(CopyOrRename, ErrorsAreTheHostsCodes) {
    WriteFile(Path("a.txt"), "alpha");
    const struct {
        const char* name;
        std::string source;
        std::string target;
        int32_t flag;
        int32_t code;
    } cases[] = {
        {"rename a missing source", Path("absent"), Path("x"), 1, kErrFileNotFound},
        {"rename into a missing directory", Path("a.txt"), Path("nodir/x"), 1, kErrPathNotFound},
        {"copy into a missing directory", Path("a.txt"), Path("nodir/x"), 0, kErrPathNotFound},
        {"copy to an empty target", Path("a.txt"), "", 0, kErrBadName},
        {"rename to an empty target", Path("a.txt"), "", 1, kErrBadName},
        {"copy from an empty name", "", Path("x"), 0, kErrBadName},
        {"neither copy nor rename", Path("a.txt"), Path("x"), 2, kErrSystem},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_drv_CopyOrRenameFile(c.source.c_str(), c.target.c_str(), c.flag), c.code) << c.name;
        // Whatever failed, the source is still there and no target or temporary has appeared.
        EXPECT_EQ(Entries(), std::set<std::string>{"a.txt"}) << c.name;
    }
    // Kept out of the table because a std::string cannot hold a null pointer.
    EXPECT_EQ(_drv_CopyOrRenameFile(Path("a.txt").c_str(), nullptr, 0), kErrBadName);
}

// Links, a second file system and fork are POSIX's; the Windows cases of
// these (read-only and hidden files, other volumes) are in
// tests/win32/file_attributes_windows_test.cpp.
#if !defined(_WIN32)
// /dev/shm is a separate file system on most machines; where it is not,
// there is nothing to cross.
TEST_F(CopyOrRename, RenameAcrossFileSystemsCopiesThenDeletes) {
    struct stat here {}, there {};
    // Differing st_dev values show that two paths are on separate file systems; if they match, the
    // test would exercise a plain rename.
    if (::stat(dir_.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The process number keeps test runs going on at the same time from using the same target.
    const std::string target = "/dev/shm/qk7rename." + std::to_string(::getpid());
    WriteFile(Path("a.txt"), "travels");
    // The system's rename refuses to cross file systems with EXDEV, so the file has to be copied
    // and the source removed afterwards.
    ASSERT_EQ(_drv_CopyOrRenameFile(Path("a.txt").c_str(), target.c_str(), 1), 0);
    EXPECT_FALSE(FileExists(Path("a.txt")));
    EXPECT_EQ(ReadFile(target), "travels");
    ::unlink(target.c_str());
}

// A copy onto a symbolic link writes the file the link names; the link
// stays. Relative links are read from the link's own directory.
TEST_F(CopyOrRename, ACopyOntoASymbolicLinkWritesWhereTheLinkPoints) {
    WriteFile(Path("src.txt"), "new contents");
    ::mkdir(Path("sub").c_str(), 0755);
    // The first link listed in each case is the one the copy is aimed at. "sub/link" holds
    // "real.txt", which means sub/real.txt and not a file next to src.txt.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link name, its text
        std::string written;                                      // the file that gets the copy
    } cases[] = {
        {"a link to a file", {{"link", "sub/real.txt"}}, "sub/real.txt"},
        {"a link in a directory, relative to it", {{"sub/link", "real.txt"}}, "sub/real.txt"},
        {"a chain of two links", {{"link", "sub/link2"}, {"sub/link2", "real.txt"}}, "sub/real.txt"},
        {"an absolute link", {{"link", Path("sub/real.txt")}}, "sub/real.txt"},
        {"a link to nothing yet", {{"link", "sub/later.txt"}}, "sub/later.txt"},
    };
    for (const auto& c : cases) {
        // Written anew for each case, or the contents left by the previous one would make a copy
        // that did nothing look right.
        WriteFile(Path("sub/real.txt"), "old contents");
        for (const auto& [name, text] : c.links) ASSERT_EQ(::symlink(text.c_str(), Path(name).c_str()), 0) << c.what;
        const std::string target = Path(c.links.front().first);
        ASSERT_EQ(_drv_CopyOrRenameFile(Path("src.txt").c_str(), target.c_str(), 0), 0) << c.what;
        EXPECT_EQ(ReadFile(Path(c.written)), "new contents") << c.what;
        struct stat info {};
        // lstat looks at the link itself; stat would follow it and never show that the link had
        // been replaced by a file.
        ASSERT_EQ(::lstat(target.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.what << ": the link was replaced";
        // The next case reuses the name "link", and symlink fails if the name is taken.
        for (const auto& [name, text] : c.links) ::unlink(Path(name).c_str());
        ::unlink(Path("sub/later.txt").c_str());
        EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "sub"})) << c.what << ": a temporary was left behind";
    }
}

TEST_F(CopyOrRename, ACopyOntoALoopOfLinksIsRefusedAndChangesNothing) {
    WriteFile(Path("src.txt"), "new contents");
    // "a" names "b" and "b" names "a", so following them never ends at a file. The copy must give
    // up and answer a bad name.
    ASSERT_EQ(::symlink("b", Path("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", Path("b").c_str()), 0);
    EXPECT_EQ(_drv_CopyOrRenameFile(Path("src.txt").c_str(), Path("a").c_str(), 0), kErrBadName);
    EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "a", "b"}));
}

// A child copies a file of several chunks and is killed at each of its
// system calls in turn. The target is then the old file or the whole copy,
// never a part. Nothing else is left, but where the target existed, at the one
// point between the copy's link under a hidden name and its rename over the
// target: there the hidden file holds the whole copy.
TEST_F(CopyOrRename, ACopyKilledAtAnySystemCallLeavesTheOldTargetOrTheWholeCopy) {
    std::string source;
    // Grows to at least 204,800 bytes. The numbered lines all differ, so a missing or misplaced
    // chunk cannot compare equal to the source.
    for (int i = 0; source.size() < 200 * 1024; ++i) source += "line " + std::to_string(i) + "\r\n";
    WriteFile(Path("src.txt"), source);
    // The two passes are counted separately, because a copy over an existing file takes other
    // steps than one to a new name.
    for (const bool targetExists : {false, true}) {
        // How many system calls the copy makes.
        if (targetExists) WriteFile(Path("dst.txt"), "old");
        // The first copy runs undisturbed to count its calls. It must start from the same state as
        // the killed ones, or nth would not cover each call.
        qk7::ResetPrimitiveCounts();
        ASSERT_EQ(_drv_CopyOrRenameFile(Path("src.txt").c_str(), Path("dst.txt").c_str(), 0), 0);
        const uint64_t calls = qk7::SystemCallCount(qk7::SystemCall::kAny);
        // Guards against a counter that stays near zero, which would let the loop below pass
        // almost without testing.
        ASSERT_GT(calls, 5u);
        int leftBehind = 0;
        for (uint64_t nth = 1; nth <= calls; ++nth) {
            ::unlink(Path("dst.txt").c_str());
            // Restores the starting state, since the copy before may have finished its work on the
            // target.
            if (targetExists) WriteFile(Path("dst.txt"), "old");
            // The kill ends the whole process, so the copy runs in a child while the parent stays
            // alive to inspect the files.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Armed after the fork, so the fault exists in the child alone and the parent's
                // own file calls are not hit.
                qk7::InjectSystemFault(qk7::SystemCall::kAny, nth, qk7::SystemFault::kKill);
                // _exit skips the destructors and exit handlers inherited from the parent, which
                // still needs its directory and test state.
                _exit(_drv_CopyOrRenameFile(Path("src.txt").c_str(), Path("dst.txt").c_str(), 0) == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // A normal exit means the nth call was never reached, so the count and the copy no
            // longer agree.
            ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before system call " << nth;
            const std::string target = ReadFile(Path("dst.txt"));
            if (targetExists) {
                // Either state is right, depending on whether the kill came before or after the
                // rename over the target.
                EXPECT_TRUE(target == "old" || target == source) << "killed at call " << nth << ": the target is a part";
            } else {
                // Without an earlier target, the name must be absent or already lead to the whole
                // copy.
                EXPECT_TRUE(!FileExists(Path("dst.txt")) || target == source) << "killed at call " << nth;
            }
            for (const std::string& name : Entries()) {
                if (name == "src.txt" || name == "dst.txt") continue;
                ++leftBehind;
                EXPECT_TRUE(targetExists) << "killed at call " << nth << " left " << name;
                // Whatever is left must be complete, since a hidden name may be given just to a
                // finished copy.
                EXPECT_EQ(ReadFile(Path(name)), source) << "killed at call " << nth << " left a part in " << name;
                ::unlink(Path(name).c_str());
            }
        }
        // Added up over all the kills of one pass: a second leftover would mean that the hidden
        // name lasts for more than one system call.
        EXPECT_LE(leftBehind, targetExists ? 1 : 0) << "temporaries were left at more than the one point";
    }
}

#endif

}  // namespace
