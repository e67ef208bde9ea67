// Windows' failures as host codes and reasons: a missing folder, drive or
// share is 3 with the reason "No such file or directory" (never "Not a
// directory"), a network that fails is a device fault (30) rather than a
// system error (31), and a full name that Windows' ANSI calls cannot take
// (MAX_PATH characters or more) is refused as a bad name (36) by every call
// that takes a name, so nothing is made under it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <set>
#include <string>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/diagnostics.h"
#include "runtime/src/files/os_errors.h"
#include "runtime/src/win32/windows_errors.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(WindowsErrors, AMissingFolderDriveOrShareIsPathNotFoundForWantOfIt) {
    TempDir dir;
    const struct {
        std::string name;
        int32_t code;
    } cases[] = {
        {dir.File("missing.txt"), kErrFileNotFound},
        {dir.File("nodir/missing.txt"), kErrPathNotFound},
        {dir.path() + "\\nodir\\missing.txt", kErrPathNotFound},
        {"Q:\\nodir\\missing.txt", kErrPathNotFound},  // no drive Q: in the test prefix
    };
    for (const auto& c : cases) {
        qk7::ForgetSystemReason();
        uint32_t handle = 0;
        EXPECT_EQ(__OsOpenFile(c.name.c_str(), &handle, kReadDenyWrite), c.code) << c.name;
        EXPECT_EQ(qk7::SystemReason(), "No such file or directory") << c.name;
    }
}

TEST(WindowsErrors, ANetworkThatFailsIsADeviceFault) {
    for (const DWORD error : std::initializer_list<DWORD>{ERROR_NETNAME_DELETED, ERROR_UNEXP_NET_ERR, ERROR_NETWORK_BUSY, ERROR_BAD_NET_RESP,
                              ERROR_SEM_TIMEOUT, ERROR_NETWORK_UNREACHABLE, ERROR_HOST_UNREACHABLE,
                              ERROR_CONNECTION_ABORTED, ERROR_NOT_CONNECTED}) {
        EXPECT_EQ(qk7::os::HostError(qk7::os::ErrnoOfWindowsError(error)), kErrDeviceIo) << error;
    }
    for (const DWORD error : std::initializer_list<DWORD>{ERROR_BAD_NETPATH, ERROR_BAD_NET_NAME})
        EXPECT_EQ(qk7::os::ErrnoOfWindowsError(error), ENOENT) << error;
}

// A name that fits the name check (259 characters) but whose full name, the
// current folder in front, does not fit MAX_PATH.
TEST(WindowsErrors, AFullNameTooLongForWindowsIsABadName) {
    TempDir dir;
    char folder[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof folder, folder), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    const std::string name(258 - 4, 'n');
    const std::string relative = name + ".txt";
    ASSERT_GE(dir.path().size() + 1 + relative.size(), size_t(MAX_PATH));
    WriteFile(dir.File("short.txt"), "line\r\n");
    uint32_t handle = 0;
    EXPECT_EQ(__OsCreateFile(relative.c_str(), &handle, 0), kErrBadName);
    EXPECT_EQ(__OsOpenFile(relative.c_str(), &handle, kReadDenyWrite), kErrBadName);
    EXPECT_EQ(_drv_CopyOrRenameFile("short.txt", relative.c_str(), 0), kErrBadName);
    EXPECT_EQ(_drv_CopyOrRenameFile("short.txt", relative.c_str(), 1), kErrBadName);
    EXPECT_EQ(__OsDeleteFile(relative.c_str()), kErrBadName);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"short.txt"}) << "a file was made under the long name";
    ASSERT_TRUE(SetCurrentDirectoryA(folder));
}

}  // namespace
