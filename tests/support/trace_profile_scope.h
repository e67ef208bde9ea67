// Tests that trace through the frame: a profile that switches tracing on for
// the scope of a test.
//
// On Linux the driver reads the runtime's INI profile, the file QK_PROFILE
// names; on Windows it reads WIN.INI through KERNEL32, so there the scope
// writes the text's keys into WIN.INI with WriteProfileStringA and removes
// their sections again at the end. WIN.INI is the whole prefix's: a test
// program that uses this scope runs alone (cmake/windows.cmake), since every
// attach of another program would read the same settings.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "support/test_support.h"

// Makes the profile hold the given text (INI lines) for the scope's life.
class ProfileScope {
public:
    ProfileScope(const testing_support::TempDir& dir, const std::string& text) : path_(dir.File("profile.ini")) {
        Rewrite(text);
    }
    ~ProfileScope() {
#if defined(_WIN32)
        RemoveSections();
#else
        unsetenv("QK_PROFILE");
#endif
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    // Replaces the profile's text while the scope lives.
    void Rewrite(const std::string& text) {
#if defined(_WIN32)
        RemoveSections();
        // The driver's own section is cleared even when the text has none.
        sections_.push_back("QKASCII");
        WriteProfileStringA("QKASCII", nullptr, nullptr);
        std::string section;
        size_t from = 0;
        while (from < text.size()) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(from, end - from);
            from = end + 1;
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                sections_.push_back(section);
                WriteProfileStringA(section.c_str(), nullptr, nullptr);
                continue;
            }
            const size_t equals = line.find('=');
            if (section.empty() || equals == std::string::npos) continue;
            WriteProfileStringA(section.c_str(), line.substr(0, equals).c_str(), line.substr(equals + 1).c_str());
        }
#else
        testing_support::WriteFile(path_, text);
        setenv("QK_PROFILE", path_.c_str(), 1);
#endif
    }

private:
#if defined(_WIN32)
    void RemoveSections() {
        for (const std::string& section : sections_) WriteProfileStringA(section.c_str(), nullptr, nullptr);
        sections_.clear();
    }
    std::vector<std::string> sections_;
#endif
    std::string path_;
};
