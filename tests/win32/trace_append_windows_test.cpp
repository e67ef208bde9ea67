// The trace log's own append on Windows, where the host keeps no handle open
// for the FILE: processes writing lines into one log at once never overwrite
// or split each other's lines, since each line is one write through a handle
// that may only append (a seek to the end and a write could land two lines
// on one place).
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

using testing_support::ReadFile;
using testing_support::SplitLines;
using testing_support::TempDir;

namespace {

// Wine writes an append-only handle's data at the length it reads first, so
// two of its processes can land lines on one place; Windows appends as one
// step. Under wine the writers take turns, which still shows each line going
// whole to the end of what others wrote.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(TraceAppendOnWindows, LinesOfProcessesSharingOneLogArriveWholeAndNoneIsLost) {
    TempDir dir;
    const std::string log = dir.File("trace.log");
    constexpr int kProcesses = 4;
    constexpr int kLines = 300;
    const bool inTurn = UnderWine();
    std::vector<PROCESS_INFORMATION> started;
    const auto waitFor = [](PROCESS_INFORMATION& process) {
        ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        EXPECT_EQ(status, 0u);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    };
    for (int p = 0; p < kProcesses; ++p) {
        STARTUPINFOA start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION process{};
        std::string command = "\"" QK_BINARY_DIR "/trace_append_helper.exe\" \"" + log + "\" writer" +
                              std::to_string(p) + " " + std::to_string(kLines);
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                                   &process))
            << command;
        if (inTurn) {
            waitFor(process);
        } else {
            started.push_back(process);
        }
    }
    for (PROCESS_INFORMATION& process : started) waitFor(process);
    const std::string text = ReadFile(log);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::map<std::string, int> linesOf;
    for (const std::string& line : SplitLines(text)) {
        const size_t at = line.find("] file \"writer");
        const bool whole = at != std::string::npos && line.size() > 4 && line.compare(line.size() - 2, 2, " s") == 0;
        EXPECT_TRUE(whole) << "a torn or glued line: " << line;
        if (whole) ++linesOf[line.substr(at + 8, line.find('"', at + 8) - at - 8)];
    }
    ASSERT_EQ(linesOf.size(), size_t(kProcesses));
    for (const auto& [writer, count] : linesOf) EXPECT_EQ(count, kLines) << writer << " lost lines";
}

}  // namespace
