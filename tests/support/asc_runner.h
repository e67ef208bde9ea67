// Runs the built asc tool as a user would, from a shell in a directory.
#pragma once

#include <dirent.h>
#if defined(_WIN32)
#include "win32/asc_process.h"
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace asc_testing {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using Files = std::vector<std::pair<std::string, std::string>>;

struct AscResult {
    int status = -1;
    std::string out;
    std::string err;
};

#if defined(_WIN32)
inline const char* AscPath() { return QK_BINARY_DIR "/asc.exe"; }
#else
inline const char* AscPath() { return QK_BINARY_DIR "/asc"; }
#endif

// Runs a shell command line in directory, with input on standard input and
// asc reachable as "asc" (the built one first on PATH).
inline AscResult RunShell(const std::string& directory, const std::string& commandLine, const std::string& input = "") {
    TempDir io;
    WriteFile(io.File("in"), input);
    AscResult result;
#if defined(_WIN32)
    // Under wine, the build machine's shell, with asc.exe as "asc".
    result.status = win32::RunPosixShell(directory, commandLine, io.path());
    if (result.status < 0) return AscResult{-1, "", "no POSIX shell to run: " + commandLine};
#else
    std::string command = "cd '" + directory + "' && PATH='" QK_BINARY_DIR "':\"$PATH\" && (" + commandLine + ") <'" +
                          io.File("in") + "' >'" + io.File("out") + "' 2>'" + io.File("err") + "'";
    int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.out = ReadFile(io.File("out"));
    result.err = ReadFile(io.File("err"));
    return result;
}

// Runs asc with arguments (quoted by the caller where needed) in directory,
// with input on standard input and environment settings (NAME=VALUE ...).
inline AscResult RunAsc(const std::string& directory, const std::string& arguments, const std::string& input = "",
                        const std::string& environment = "") {
#if defined(_WIN32)
    TempDir io;
    WriteFile(io.File("in"), input);
    AscResult result;
    result.status = win32::RunAscExe(directory, arguments, environment, io.File("in"), io.File("out"), io.File("err"));
    result.out = ReadFile(io.File("out"));
    result.err = ReadFile(io.File("err"));
    return result;
#else
    return RunShell(directory, environment + " asc " + arguments, input);
#endif
}

inline std::string Fixture(const std::string& name) { return QK_SOURCE_DIR "/tests/fixtures/asc/" + name; }

inline void WriteAll(const TempDir& dir, const Files& files) {
    for (const auto& [name, bytes] : files) WriteFile(dir.File(name), bytes);
}

// The names in directory, "." and ".." left out, sorted.
inline std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace asc_testing
