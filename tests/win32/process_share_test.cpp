// Share modes and the region lock between two Windows processes: a helper
// process holds the file (file_holder_helper.exe) while this one opens,
// reads and locks it. Windows enforces both itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "support/share_cases.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The helper process, holding the file from construction until destruction.
class Holder {
public:
    explicit Holder(const std::string& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        if (!CreatePipe(&childIn, &toChild_, &inherit, 0) || !CreatePipe(&fromChild_, &childOut, &inherit, 0)) return;
        SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = childIn;
        start.hStdOutput = childOut;
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "\"" QK_BINARY_DIR "/file_holder_helper.exe\" " + arguments;
        started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                                  &process_) != 0;
        CloseHandle(childIn);
        CloseHandle(childOut);
        if (started_) answer_ = ReadAnswer();
    }
    ~Holder() {
        CloseHandle(toChild_);  // the helper's input ends: it closes and exits
        if (started_) {
            WaitForSingleObject(process_.hProcess, 30000);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        CloseHandle(fromChild_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // The helper's answer to its open (or lock); -1 when it did not start.
    int answer() const { return answer_; }

private:
    int ReadAnswer() {
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(fromChild_, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
        return line.empty() ? -1 : std::stoi(line);
    }

    HANDLE toChild_ = nullptr;
    HANDLE fromChild_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    int answer_ = -1;
};

int32_t TryOpen(const std::string& name, int32_t mode) {
    uint32_t handle = 0;
    const int32_t result = __OsOpenFile(name.c_str(), &handle, mode);
    if (result == 0) (void)__OsCloseFile(handle);
    return result;
}

std::string Hex(int32_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(mode));
    return text;
}

class BetweenProcesses : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(name_, "shared bytes"); }
    TempDir dir_;
    std::string name_ = dir_.File("shared.txt");
};

TEST_F(BetweenProcesses, ShareModesOfTheHolderKeepTheSecondOpenerOut) {
    for (const ShareCase& c : kShareCases) {
        SCOPED_TRACE("first " + Hex(c.first) + " second " + Hex(c.second));
        {
            Holder holder("open \"" + name_ + "\" " + Hex(c.first));
            ASSERT_EQ(holder.answer(), 0);
            EXPECT_EQ(TryOpen(name_, c.second), c.expected);
        }
        EXPECT_EQ(TryOpen(name_, c.second), 0) << "the holder's denial outlived its process";
    }
}

TEST_F(BetweenProcesses, TheSecondOpenersModeKeepsTheHolderOut) {
    for (const ShareCase& c : kShareCases) {
        SCOPED_TRACE("first " + Hex(c.first) + " second " + Hex(c.second));
        uint32_t first = 0;
        ASSERT_EQ(__OsOpenFile(name_.c_str(), &first, c.first), 0);
        Holder holder("open \"" + name_ + "\" " + Hex(c.second));
        EXPECT_EQ(holder.answer(), c.expected);
        ASSERT_EQ(__OsCloseFile(first), 0);
    }
}

// What may not be done to a file that another handle holds open: a copy over
// it, its rename and its deletion.
struct HeldFileOperation {
    const char* what;
    int32_t (*operation)(const std::string& name, const std::string& other, const std::string& moved);
};

const HeldFileOperation kHeldFileOperations[] = {
    {"copy onto it",
     [](const std::string& n, const std::string& o, const std::string&) {
         return _drv_CopyOrRenameFile(o.c_str(), n.c_str(), 0);
     }},
    {"rename it",
     [](const std::string& n, const std::string&, const std::string& m) {
         return _drv_CopyOrRenameFile(n.c_str(), m.c_str(), 1);
     }},
    {"delete it", [](const std::string& n, const std::string&, const std::string&) { return __OsDeleteFile(n.c_str()); }},
};

const int32_t kHolderModes[] = {kReadDenyAll,  kReadWriteDenyAll,  kReadDenyWrite, kReadWriteDenyWrite,
                                kReadDenyRead, kReadWriteDenyRead, kReadDenyNone,  kReadWriteDenyNone,
                                kReadCompat,   kReadWriteCompat};

// A file that another process holds open, whatever its share code, is not
// replaced by a copy, renamed or deleted: 5, as on Linux. Windows refuses it
// by itself, since no handle of the runtime shares deleting; once the holder
// has ended, each of them goes ahead.
TEST_F(BetweenProcesses, AFileHeldOpenIsNotReplacedRenamedOrRemoved) {
    const std::string other = dir_.File("other.txt");
    const std::string moved = dir_.File("moved.txt");
    WriteFile(other, "other bytes");
    for (const int32_t mode : kHolderModes) {
        for (const auto& o : kHeldFileOperations) {
            SCOPED_TRACE(std::string(o.what) + ", holder " + Hex(mode));
            WriteFile(name_, "shared bytes");
            {
                Holder holder("open \"" + name_ + "\" " + Hex(mode));
                ASSERT_EQ(holder.answer(), 0);
                EXPECT_EQ(o.operation(name_, other, moved), kErrAccessDenied);
                // A holder that denies reading keeps this process's read out too.
                const int32_t share = mode & kShareMask;
                if (share != kShareDenyAll && share != kShareDenyRead) EXPECT_EQ(testing_support::ReadFile(name_), "shared bytes");
                EXPECT_FALSE(testing_support::FileExists(moved));
            }
            EXPECT_EQ(o.operation(name_, other, moved), 0) << "once the holder has ended";
            (void)DeleteFileA(moved.c_str());
        }
    }
}

// The same within one process, as the Linux suite checks it
// (tests/runtime/runtime_share_test.cpp): another handle of this process,
// whatever its share code, keeps the file from being replaced, renamed or
// deleted, and a holder that writes goes on writing into the file that the
// name names.
TEST_F(BetweenProcesses, AFileHeldByAnotherHandleOfThisProcessIsNotReplacedRenamedOrRemoved) {
    const std::string other = dir_.File("other.txt");
    const std::string moved = dir_.File("moved.txt");
    WriteFile(other, "other bytes");
    for (const int32_t mode : kHolderModes) {
        for (const auto& o : kHeldFileOperations) {
            SCOPED_TRACE(std::string(o.what) + ", holder " + Hex(mode));
            WriteFile(name_, "shared bytes");
            uint32_t holder = 0;
            ASSERT_EQ(__OsOpenFile(name_.c_str(), &holder, mode), 0);
            EXPECT_EQ(o.operation(name_, other, moved), kErrAccessDenied);
            EXPECT_FALSE(testing_support::FileExists(moved));
            if ((mode & 3) != 0) {  // the holder writes on, into the file its name reaches
                uint32_t done = 0;
                ASSERT_EQ(__OsSeekFile(holder, 12, 0), 0);
                ASSERT_EQ(__OsWriteFile(holder, 1, "!", &done), 0);
            }
            ASSERT_EQ(__OsCloseFile(holder), 0);
            EXPECT_EQ(testing_support::ReadFile(name_), (mode & 3) != 0 ? "shared bytes!" : "shared bytes");
            EXPECT_EQ(o.operation(name_, other, moved), 0) << "once the holder has closed the file";
            (void)DeleteFileA(moved.c_str());
        }
    }
}

// While the helper holds the lock on byte 0 this process cannot lock it, nor
// any range over it; once the helper has ended the lock is this process's.
// (Windows also refuses other handles' reads of a locked byte; wine does not,
// so the tests leave reads alone.)
TEST_F(BetweenProcesses, RegionLockHoldsUntilTheHolderEnds) {
    uint32_t handle = 0;
    ASSERT_EQ(__OsOpenFile(name_.c_str(), &handle, kReadWriteDenyNone), 0);
    {
        Holder holder("lock \"" + name_ + "\"");
        ASSERT_EQ(holder.answer(), 0);
        EXPECT_EQ(__OsLockFile(handle, 0, 1), kErrLocked);
        EXPECT_EQ(__OsLockFile(handle, 0, 12), kErrLocked) << "an overlapping range";
        EXPECT_EQ(__OsLockFile(handle, 1, 11), 0) << "the bytes after it are free";
        EXPECT_EQ(__OsUnlockFile(handle, 1, 11), 0);
    }
    EXPECT_EQ(__OsLockFile(handle, 0, 1), 0);
    // Held here now, the helper is the one kept out.
    {
        Holder holder("lock \"" + name_ + "\"");
        EXPECT_EQ(holder.answer(), kErrLocked);
    }
    EXPECT_EQ(__OsUnlockFile(handle, 0, 1), 0);
    EXPECT_EQ(__OsCloseFile(handle), 0);
}

// A lock that another process holds is answered with 32 only after a short
// wait, spent asleep: a second of trying again and again costs this process
// a small part of a second of CPU time (it was a whole core before).
TEST_F(BetweenProcesses, TryingALockThatIsHeldElsewhereSleeps) {
    uint32_t handle = 0;
    ASSERT_EQ(__OsOpenFile(name_.c_str(), &handle, kReadWriteDenyNone), 0);
    {
        Holder holder("lock \"" + name_ + "\"");
        ASSERT_EQ(holder.answer(), 0);
        const auto cpuSeconds = [] {
            FILETIME created{}, ended{}, kernel{}, user{};
            GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
            const auto seconds = [](const FILETIME& t) {
                return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
            };
            return seconds(kernel) + seconds(user);
        };
        const double before = cpuSeconds();
        const ULONGLONG start = GetTickCount64();
        int tries = 0;
        while (GetTickCount64() - start < 1000) {
            EXPECT_EQ(__OsLockFile(handle, 0, 1), kErrLocked);
            ++tries;
        }
        const double used = cpuSeconds() - before;
        std::printf("%d tries in 1 s used %.3f CPU-seconds\n", tries, used);
        EXPECT_LT(used, 0.2);
    }
    EXPECT_EQ(__OsLockFile(handle, 0, 1), 0);
    EXPECT_EQ(__OsCloseFile(handle), 0);
}

}  // namespace
