/*
 * Creates scratch directories and does whole-file reads and writes for tests. A TempDir claims a
 * new directory in its constructor, and File joins names onto the stored path, which the free
 * functions then write or read as raw bytes. ReadHeldFile differs by platform, while SplitLines
 * works purely on text already in memory.
 */
#include "support/test_support.h"

#include "qk7run/file_holders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <process.h>
#endif

namespace testing_support {

#if defined(_WIN32)
// A new directory named after the process and a counter (create_directory
// refuses a name that exists already); the default parent "/tmp" means the
// system's temporary folder.
TempDir::TempDir(const std::string& parent) {
    static int counter = 0;
    const std::filesystem::path base =
        parent == "/tmp" ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    // A name already taken, say by a leftover of an earlier process with the same id, makes
    // create_directory return false, and the next number is tried.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path candidate =
            base / ("qk7test." + std::to_string(_getpid()) + "." + std::to_string(++counter));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory in " + parent);
}
#else
TempDir::TempDir(const std::string& parent) {
    std::string pattern = parent + "/qk7test.XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern must be writable and afterwards holds the
    // real name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + parent);
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::set<std::string> TempDir::Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename().string());
    return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps CR LF as written, so byte offsets match on both platforms.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

#if defined(_WIN32)
std::string ReadHeldFile(const std::string& path) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        // The bytes gathered so far give the offset of the next chunk.
        const int64_t got = qk7::ReadThroughHolder(path.c_str(), chunk, sizeof chunk, bytes.size());
        if (got < 0) return bytes.empty() ? ReadFile(path) : bytes;  // held by none: an ordinary read
        if (got == 0) return bytes;
        bytes.append(chunk, size_t(got));
    }
}
#else
std::string ReadHeldFile(const std::string& path) { return ReadFile(path); }
#endif

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        // A last line without CR LF runs to the end; "a\r\n\r\nb" gives "a", "" and "b", while a
        // closing CR LF adds no empty line.
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace testing_support
