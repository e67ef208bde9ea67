// CREATE, COPY and RENAME on Windows (runtime/src/win32/file_open.cpp and
// file_copy.cpp), where files carry attributes, a handle open for writing
// keeps CopyFileA out, a virus scanner may hold a new file for a moment and a
// rename may cross volumes. The outcomes are Linux's: a create empties a
// hidden or system file; a copy reads through any holder that lets others
// read, is a new plain file, replaces a read-only target, and leaves nothing
// behind when it fails; a rename across volumes copies, then deletes the
// source, or does nothing at all. Where wine does not refuse as Windows does,
// the fault layer refuses in its place.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class WindowsFiles : public ::testing::Test {
protected:
    ~WindowsFiles() override {
        qk7::ClearFaults();
        // Read-only files cannot be deleted: the folder's clean-up needs them plain.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::set<std::string> Entries() const { return dir_.Entries(); }
    std::string Path(const std::string& name) const { return dir_.File(name); }
    DWORD AttributesOf(const std::string& name) const { return GetFileAttributesA(Path(name).c_str()); }
    int32_t Copy(const char* from, const char* to) {
        return _drv_CopyOrRenameFile(Path(from).c_str(), Path(to).c_str(), 0);
    }
    int32_t Rename(const char* from, const char* to) {
        return _drv_CopyOrRenameFile(Path(from).c_str(), Path(to).c_str(), 1);
    }
    TempDir dir_;
};

constexpr DWORD kCarried = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The source's attributes stay with the source: the copy is a plain file
// that the next COPY can replace, and no temporary is left behind.
TEST_F(WindowsFiles, CopiesNoAttributesOfTheSource) {
    for (const DWORD attributes : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_HIDDEN),
                                   DWORD(FILE_ATTRIBUTE_SYSTEM), kCarried}) {
        WriteFile(Path("src.txt"), "line\r\n");
        ASSERT_TRUE(SetFileAttributesA(Path("src.txt").c_str(), attributes));
        EXPECT_EQ(Copy("src.txt", "dst.txt"), kOk) << attributes;
        EXPECT_EQ(ReadFile(Path("dst.txt")), "line\r\n");
        EXPECT_EQ(AttributesOf("dst.txt") & kCarried, 0u) << attributes;
        EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "dst.txt"})) << attributes;
        WriteFile(Path("other.txt"), "next\r\n");
        EXPECT_EQ(_drv_CopyOrRenameFile(Path("other.txt").c_str(), Path("dst.txt").c_str(), 0), kOk) << attributes;
        EXPECT_EQ(ReadFile(Path("dst.txt")), "next\r\n");
        SetFileAttributesA(Path("src.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(Path("other.txt").c_str());
    }
}

// A handle that writes, and shares reading, does not keep the copy out;
// a handle that denies reading does (5), and the target stays.
TEST_F(WindowsFiles, ReadsASourceThatAnotherHandleWrites) {
    WriteFile(Path("src.txt"), "held\r\n");
    WriteFile(Path("dst.txt"), "old");
    const struct {
        DWORD share;
        int32_t code;
        const char* target;
    } cases[] = {
        {FILE_SHARE_READ | FILE_SHARE_WRITE, kOk, "held\r\n"},
        {FILE_SHARE_READ, kOk, "held\r\n"},
        {FILE_SHARE_WRITE, kErrAccessDenied, "old"},
        {0, kErrAccessDenied, "old"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("dst.txt"), "old");
        const HANDLE holder = CreateFileA(Path("src.txt").c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Copy("src.txt", "dst.txt"), c.code) << c.share;
        CloseHandle(holder);
        EXPECT_EQ(ReadFile(Path("dst.txt")), c.target) << c.share;
        EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "dst.txt"})) << c.share;
    }
}

// As on Linux, where a rename over a read-only file is allowed; hidden and
// system targets are replaced alike.
TEST_F(WindowsFiles, ReplacesATargetWhateverItsAttributes) {
    WriteFile(Path("src.txt"), "new\r\n");
    for (const DWORD attributes : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_HIDDEN),
                                   DWORD(FILE_ATTRIBUTE_SYSTEM), kCarried}) {
        WriteFile(Path("dst.txt"), "old");
        ASSERT_TRUE(SetFileAttributesA(Path("dst.txt").c_str(), attributes));
        EXPECT_EQ(Copy("src.txt", "dst.txt"), kOk) << attributes;
        EXPECT_EQ(ReadFile(Path("dst.txt")), "new\r\n") << attributes;
        EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "dst.txt"})) << attributes;
        SetFileAttributesA(Path("dst.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Windows refuses the move over a read-only target (wine does not): the
// fault layer refuses it here. The attribute is cleared for a second try;
// when that fails too, the target is read-only again and unchanged.
TEST_F(WindowsFiles, AReadOnlyTargetKeepsItsAttributeWhenTheMoveFails) {
    WriteFile(Path("src.txt"), "new\r\n");
    WriteFile(Path("dst.txt"), "old");
    ASSERT_TRUE(SetFileAttributesA(Path("dst.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    qk7::InjectSystemFault(qk7::SystemCall::kRename, 1, qk7::SystemFault::kErrno, EACCES, true);
    EXPECT_EQ(Copy("src.txt", "dst.txt"), kErrAccessDenied);
    qk7::ClearFaults();
    EXPECT_EQ(ReadFile(Path("dst.txt")), "old");
    EXPECT_NE(AttributesOf("dst.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "dst.txt"}));
}

// A scanner that opens the new file refuses the move for a moment: the
// move is tried again, and only a refusal that lasts fails the copy.
TEST_F(WindowsFiles, AMoveRefusedForAMomentIsTriedAgain) {
    WriteFile(Path("src.txt"), "new\r\n");
    WriteFile(Path("dst.txt"), "old");
    qk7::InjectSystemFault(qk7::SystemCall::kRename, 1, qk7::SystemFault::kErrno, EACCES);
    EXPECT_EQ(Copy("src.txt", "dst.txt"), kOk);
    EXPECT_EQ(ReadFile(Path("dst.txt")), "new\r\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "dst.txt"}));

    WriteFile(Path("dst.txt"), "old");
    qk7::ResetPrimitiveCounts();
    qk7::InjectSystemFault(qk7::SystemCall::kRename, 1, qk7::SystemFault::kErrno, EACCES, true);
    EXPECT_EQ(Copy("src.txt", "dst.txt"), kErrAccessDenied);
    EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kRename), 10u) << "tries of the move, half a second in all";
    EXPECT_EQ(ReadFile(Path("dst.txt")), "old");
    EXPECT_EQ(Entries(), (std::set<std::string>{"src.txt", "dst.txt"}));
}

// MoveFileExA answers ERROR_NOT_SAME_DEVICE across volumes (the fault layer
// stands in for a second volume): the rename copies, then deletes.
TEST_F(WindowsFiles, ARenameAcrossVolumesCopiesThenDeletes) {
    WriteFile(Path("a.txt"), "travels");
    qk7::InjectSystemFault(qk7::SystemCall::kRename, 1, qk7::SystemFault::kErrno, EXDEV);
    EXPECT_EQ(Rename("a.txt", "b.txt"), kOk);
    EXPECT_FALSE(FileExists(Path("a.txt")));
    EXPECT_EQ(ReadFile(Path("b.txt")), "travels");
    EXPECT_EQ(Entries(), std::set<std::string>{"b.txt"});
}

// When the source cannot be deleted, the copy is taken back: the rename
// did not happen, and says so.
TEST_F(WindowsFiles, ARenameAcrossVolumesThatCannotDeleteTheSourceChangesNothing) {
    WriteFile(Path("a.txt"), "stays");
    qk7::InjectSystemFault(qk7::SystemCall::kRename, 1, qk7::SystemFault::kErrno, EXDEV);
    qk7::InjectSystemFault(qk7::SystemCall::kUnlink, 1, qk7::SystemFault::kErrno, EACCES);
    EXPECT_EQ(Rename("a.txt", "b.txt"), kErrAccessDenied);
    EXPECT_EQ(ReadFile(Path("a.txt")), "stays");
    EXPECT_EQ(Entries(), std::set<std::string>{"a.txt"});
}

// Across volumes as within one, an existing target is never replaced.
TEST_F(WindowsFiles, ARenameAcrossVolumesNeverReplacesAFile) {
    WriteFile(Path("a.txt"), "alpha");
    WriteFile(Path("b.txt"), "beta");
    qk7::InjectSystemFault(qk7::SystemCall::kRename, 1, qk7::SystemFault::kErrno, EXDEV);
    EXPECT_EQ(Rename("a.txt", "b.txt"), kErrFileExists);
    EXPECT_EQ(ReadFile(Path("a.txt")), "alpha");
    EXPECT_EQ(ReadFile(Path("b.txt")), "beta");
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.txt", "b.txt"}));
}

// Windows refuses CREATE_ALWAYS over a hidden or system file unless the
// create names the same attributes (wine does not: the fault layer refuses
// the first create here). The create tries once more with them: the file is
// emptied and keeps them. A refusal of a file that is neither stays 5.
TEST_F(WindowsFiles, CreateEmptiesAHiddenOrSystemFile) {
    const struct {
        DWORD attributes;
        int32_t code;
    } cases[] = {
        {FILE_ATTRIBUTE_HIDDEN, kOk},
        {FILE_ATTRIBUTE_SYSTEM, kOk},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, kOk},
        {FILE_ATTRIBUTE_NORMAL, kErrAccessDenied},
    };
    for (const auto& c : cases) {
        WriteFile(Path("t.txt"), "old contents\r\n");
        ASSERT_TRUE(SetFileAttributesA(Path("t.txt").c_str(), c.attributes));
        qk7::InjectSystemFault(qk7::SystemCall::kOpen, 1, qk7::SystemFault::kErrno, EACCES);
        uint32_t handle = 0;
        EXPECT_EQ(__OsCreateFile(Path("t.txt").c_str(), &handle, 0), c.code) << c.attributes;
        qk7::ClearFaults();
        if (c.code == kOk) {
            EXPECT_EQ(__OsCloseFile(handle), kOk);
            EXPECT_EQ(ReadFile(Path("t.txt")), "") << c.attributes;
            EXPECT_EQ(AttributesOf("t.txt") & kCarried, c.attributes) << c.attributes;
        } else {
            EXPECT_EQ(ReadFile(Path("t.txt")), "old contents\r\n") << c.attributes;
        }
        SetFileAttributesA(Path("t.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

}  // namespace
