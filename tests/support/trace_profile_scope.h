// Tests that trace through the frame: a profile that switches tracing on for
// the scope of a test.
#pragma once

#include <cstdlib>
#include <string>

#include "support/test_support.h"

// Points QK_PROFILE at a profile of the given text for the scope's life.
class ProfileScope {
public:
    ProfileScope(const testing_support::TempDir& dir, const std::string& text) {
        path_ = dir.File("profile.ini");
        testing_support::WriteFile(path_, text);
        setenv("QK_PROFILE", path_.c_str(), 1);
    }
    ~ProfileScope() { unsetenv("QK_PROFILE"); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    std::string path_;
};
