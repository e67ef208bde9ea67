// The benchmark's own data: text lines of 8 to 100 characters made from a
// fixed seed, so every run measures the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The longest line any of the benchmark's data sets holds.
inline constexpr uint32_t kLongestBenchLine = 12000;

struct BenchData {
    std::string text;                     // all lines, without line ends, end to end
    std::vector<std::string_view> lines;  // views into text
};

// count lines; lengths 8..100 leaning to the short side (mean about 40), so a
// million CR LF lines make about 42 MB. No line ends in a blank, so clipping
// changes nothing.
BenchData MakeLines(uint64_t count);

// Writes every line followed by CR LF. False when the file cannot be written.
bool WriteCrLfFile(const std::string& path, const BenchData& data);

// A line as a record write leaves it: cut to recordLength, and, since a cut
// can end it in blanks, without its trailing blanks (the driver's CLIP).
std::string_view WrittenLine(std::string_view line, uint32_t recordLength);

// Expected bytes of a file of data's lines written as records (WrittenLine)
// and ended by an end of record of endLength bytes.
uint64_t ExpectedBytes(const BenchData& data, uint32_t recordLength, uint32_t endLength);

// A data file written as it is made, never held in memory (it may be far
// larger than the address space of a 32-bit process): CR LF lines whose
// lengths are spread evenly over [shortest, longest], with about one
// character in eight a TAB when tabs is set, until about bytes are written.
struct ShapedFile {
    uint64_t lines = 0;
    uint64_t bytes = 0;
};
bool WriteShapedFile(const std::string& path, uint64_t bytes, uint32_t shortest, uint32_t longest, bool tabs,
                     ShapedFile* written);
