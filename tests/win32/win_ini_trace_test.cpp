// Tracing on Windows: the driver DLL reads its trace settings from WIN.INI
// (section QKASCII) through KERNEL32's profile calls, and writes the log to
// the file the settings name, here beside the data file. The test writes
// the section with KERNEL32's own WriteProfileStringA, checks that it is in
// the Windows directory's win.ini, and removes it again at the end; ctest
// runs it alone, so no other test attaches a file while it is set.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/operations.h"
#include "qk7run/runtime.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

constexpr const char* kSection = "QKASCII";

// The section's keys for the scope's life; the section is removed after.
class WinIniSection {
public:
    explicit WinIniSection(const std::vector<std::pair<std::string, std::string>>& keys) {
        WriteProfileStringA(kSection, nullptr, nullptr);
        for (const auto& [key, value] : keys) WriteProfileStringA(kSection, key.c_str(), value.c_str());
    }
    ~WinIniSection() { WriteProfileStringA(kSection, nullptr, nullptr); }
    WinIniSection(const WinIniSection&) = delete;
    WinIniSection& operator=(const WinIniSection&) = delete;
};

std::string WinIniText() {
    char directory[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    return ReadFile(std::string(directory, length) + "\\win.ini");
}

// The DLL's entry, as a host gets it from the registration record.
class DriverDll : public ::testing::Test {
protected:
    qk7::LoadedDriver driver_{QK_BINARY_DIR "/QK7ASCX.DLL", "Asc$DrvReg", "ASCII"};
    TempDir dir_;

    qk7::FileSpec Declared() const {
        qk7::FileSpec fileSpec;
        fileSpec.name = dir_.File("data.txt");
        fileSpec.recordLength = 16;
        return fileSpec;
    }
    // OPEN, SET, NEXT three times (the third finds no record: 33), CLOSE and
    // the declaration's CLOSE_DETACH.
    void ReadTheFile() {
        WriteFile(dir_.File("data.txt"), "one\r\ntwo\r\n");
        qk7::FileDeclaration file(Declared(), driver_.record()->entry);
        file.Send(op::kOpen, {testing_support::kReadDenyWrite});
        file.Send(op::kSet);
        file.Send(op::kNext);
        file.Send(op::kNext);
        file.Send(op::kNext);
        file.Send(op::kClose);
        qk7::ClearStringStack();
    }
};

TEST_F(DriverDll, TracesEveryOperationToTheLogThatWinIniNames) {
    ASSERT_TRUE(driver_.ok()) << driver_.error();
    const std::string log = dir_.File("trace.log");
    {
        WinIniSection settings({{"Profile", "1"}, {"TraceFile", log}, {"Details", "1"}});
        const std::string ini = WinIniText();
        EXPECT_NE(ini.find("[QKASCII]"), std::string::npos) << ini;
        EXPECT_NE(ini.find("TraceFile=" + log), std::string::npos) << ini;
        ReadTheFile();
    }
    EXPECT_EQ(WinIniText().find("[QKASCII]"), std::string::npos) << "the section outlived the test";
    const std::string text = ReadFile(log);
    for (const char* part : {"[ASCII] file ", "data.txt", "OPEN: ok", "SET: ok", "NEXT: ok", "NEXT: error 33",
                             "CLOSE: ok", "CLOSE_DETACH", "record (16 bytes): \"one\"", "record (16 bytes): \"two\""})
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing from:\n" << text;
    // Seven operations and the two records read, each line ending with CR LF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 9) << text;
}

TEST_F(DriverDll, TracesNothingWhenWinIniSaysNot) {
    ASSERT_TRUE(driver_.ok()) << driver_.error();
    const std::string log = dir_.File("trace.log");
    {
        WinIniSection settings({{"Profile", "0"}, {"TraceFile", log}});
        ReadTheFile();
    }
    {
        WinIniSection none({});
        ReadTheFile();
    }
    EXPECT_FALSE(FileExists(log));
}

}  // namespace
