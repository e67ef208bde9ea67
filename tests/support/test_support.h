// Small helpers shared by the tests: a scratch directory and whole-file I/O.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under parent (on Windows, the default "/tmp" is the
// system's temporary folder), removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& parent = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string File(const std::string& name) const;
    // The names of the files and directories directly in it.
    std::set<std::string> Entries() const;

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The file's bytes while a FILE of this process may hold it: on Windows a
// FILE that denies others reading keeps this process's own second handle out
// too, and the bytes are read through the FILE's handle instead.
std::string ReadHeldFile(const std::string& path);
// The lines of a text whose records end with CR LF (the last may lack it).
std::vector<std::string> SplitLines(const std::string& bytes);

}  // namespace testing_support
