// Runs asc.exe as a Windows process for the asc tests (asc_runner.h): the
// arguments and environment settings are written as for a POSIX shell
// (blanks between words, quotes around words with blanks), split here, and
// passed to CreateProcessA with the directory, the input and the outputs
// given. Paths of the build machine (the source and build folders) reach
// asc.exe through wine's drive Z:, where they are mounted.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace asc_testing::win32 {

// Words of a POSIX shell line: split at blanks, quotes ' and " removed.
inline std::vector<std::string> ShellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote) quote = 0; else word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

inline std::string OnDriveZ(const std::string& word) {
    for (const char* folder : {QK_SOURCE_DIR, QK_BINARY_DIR}) {
        const std::string prefix(folder);
        if (word.compare(0, prefix.size(), prefix) == 0) return "Z:" + word;
    }
    return word;
}

// One argument as the C runtime of the child splits its command line back.
inline std::string Quoted(const std::string& word) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// The process's environment with the NAME=VALUE settings added or replaced.
inline std::string Environment(const std::vector<std::string>& settings) {
    std::vector<std::string> entries;
    if (char* block = GetEnvironmentStringsA()) {
        for (const char* entry = block; *entry != 0; entry += std::strlen(entry) + 1) entries.emplace_back(entry);
        FreeEnvironmentStringsA(block);
    }
    for (const std::string& setting : settings) {
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(entries, [&](const std::string& e) { return _strnicmp(e.c_str(), name.c_str(), name.size()) == 0; });
        entries.push_back(setting);
    }
    std::string block;
    for (const std::string& entry : entries) block += entry + '\0';
    return block + '\0';
}

inline HANDLE Inheritable(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs asc.exe in directory with the standard input given (closed here);
// answers its exit status, or -1 when it did not start.
inline int RunAscExeWithInput(const std::string& directory, const std::string& arguments,
                              const std::string& environment, HANDLE in, const std::string& out,
                              const std::string& err) {
    std::string command = Quoted(QK_BINARY_DIR "/asc.exe");
    for (const std::string& word : ShellWords(arguments)) command += " " + Quoted(OnDriveZ(word));
    std::string env = Environment(ShellWords(environment));
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = Inheritable(out, true);
    start.hStdError = Inheritable(err, true);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, env.data(),
                                        directory.c_str(), &start, &process) != 0;
    for (HANDLE h : {start.hStdInput, start.hStdOutput, start.hStdError}) CloseHandle(h);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(status);
}

// Runs asc.exe in directory with standard input read from the file in.
inline int RunAscExe(const std::string& directory, const std::string& arguments, const std::string& environment,
                     const std::string& in, const std::string& out, const std::string& err) {
    return RunAscExeWithInput(directory, arguments, environment, Inheritable(in, false), out, err);
}

// A pipe whose reading end (inheritable, for a child's standard input) holds
// input and then its end: the writing end is closed. input must fit the
// pipe's buffer.
inline HANDLE PipeHolding(const std::string& input) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reading = INVALID_HANDLE_VALUE;
    HANDLE writing = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&reading, &writing, &inherit, 1 << 16)) return INVALID_HANDLE_VALUE;
    SetHandleInformation(writing, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    const bool wrote = WriteFile(writing, input.data(), DWORD(input.size()), &written, nullptr) &&
                       written == input.size();
    CloseHandle(writing);
    if (wrote) return reading;
    CloseHandle(reading);
    return INVALID_HANDLE_VALUE;
}

// The build machine's name of a Windows path, where the test runs under
// wine (its kernel32 tells); empty elsewhere.
inline std::string UnixName(const std::string& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) return std::string();
    wchar_t wide[MAX_PATH * 2];
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2) == 0) return std::string();
    char* unix = toUnix(wide);
    if (unix == nullptr) return std::string();
    std::string name(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return name;
}

inline void WriteText(const std::string& path, const std::string& text) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Runs commandLine with the build machine's POSIX shell, which wine starts
// as a Unix program, in directory with input on standard input and "asc" on
// PATH running asc.exe under the same wine (the Unix program gets the Windows
// environment, whose PATH it cannot use: it gets the system's folders). Wine hands back no handle to
// wait on for a Unix program, so the shell writes its exit status last,
// into a file of its own, and this waits for that file (at most timeoutMs).
// io is a folder for the script and the outputs; the status, or -1 when the
// shell could not be run (not under wine) or did not finish in time.
inline int RunPosixShell(const std::string& directory, const std::string& commandLine, const std::string& io,
                         DWORD timeoutMs = 120000) {
    const std::string unixDirectory = UnixName(OnDriveZ(directory));
    const std::string unixIo = UnixName(io);
    const std::string unixAsc = UnixName(QK_BINARY_DIR "/asc.exe");
    if (unixDirectory.empty() || unixIo.empty() || unixAsc.empty()) return -1;
    CreateDirectoryA((io + "/bin").c_str(), nullptr);
    WriteText(io + "/bin/asc", "#!/bin/sh\nexec wine '" + unixAsc + "' \"$@\"\n");
    // The folder by its real name: wine's own (dosdevices/c:) holds a colon,
    // which PATH cannot take.
    WriteText(io + "/run.sh", "io=$(cd '" + unixIo + "' && pwd -P)\nchmod +x \"$io/bin/asc\"\ncd '" + unixDirectory +
                                  "' && PATH=\"$io/bin:/usr/local/bin:/usr/bin:/bin\" && (" + commandLine +
                                  ") <\"$io/in\" >\"$io/out\" 2>\"$io/err\"\n"
                                  "echo $? >\"$io/status.part\" && mv \"$io/status.part\" \"$io/status\"\n");
    std::string command = "/bin/sh \"" + unixIo + "/run.sh\"";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string statusFile = io + "/status";
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        const HANDLE status = CreateFileA(statusFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (status != INVALID_HANDLE_VALUE) {
            char text[16] = {};
            DWORD got = 0;
            ReadFile(status, text, sizeof text - 1, &got, nullptr);
            CloseHandle(status);
            return std::atoi(text);
        }
        Sleep(20);
    }
    return -1;
}

}  // namespace asc_testing::win32
