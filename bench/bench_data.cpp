/*
 * Makes the text that the benchmark reads and writes from a generator with a fixed seed, so equal
 * arguments give equal bytes. MakeLines builds the lines in memory and WriteCrLfFile puts them on
 * disk. WrittenLine gives what is left of a line once it is a record, and ExpectedBytes adds that
 * up into the size a written file must have. WriteShapedFile draws from the same generator but
 * writes line by line.
 */
#include "bench/bench_data.h"

#include <cstdio>

namespace {

// xorshift64*: the same sequence everywhere (std:: distributions are not).
struct Random {
    uint64_t state;
    // The state must not be zero: the shifts and XORs would keep it zero and every number would be
    // 0.
    uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    // The top 53 bits fill a double's precision exactly, so the result is at least 0 and always
    // below 1.
    double Unit() { return double(Next() >> 11) / double(1ull << 53); }
};

constexpr uint64_t kSeed = 0x51C0A5C11DA7Aull;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-";

}  // namespace

BenchData MakeLines(uint64_t count) {
    Random random{kSeed};
    BenchData data;
    std::vector<uint32_t> lengths(count);
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        double u = random.Unit();
        // Squaring leans the lengths to the short side; the cap keeps 100.
        uint32_t extra = uint32_t(101.0 * u * u);
        // For u = 0.5 the extra is 25 and the length 33; for u = 0.99 it is 98, capped to 92,
        // which gives 100.
        lengths[i] = 8 + (extra > 92 ? 92 : extra);
        total += lengths[i];
    }
    data.text.resize(total);
    char* out = data.text.data();
    for (uint64_t i = 0; i < count; ++i) {
        for (uint32_t k = 0; k < lengths[i]; ++k) out[k] = kAlphabet[random.Next() % (sizeof kAlphabet - 1)];
        if (out[lengths[i] - 1] == ' ') out[lengths[i] - 1] = 'x';
        out += lengths[i];
    }
    // The views are taken once text has its final size, since a later resize could move the
    // characters they point to.
    const char* at = data.text.data();
    data.lines.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        data.lines.emplace_back(at, lengths[i]);
        at += lengths[i];
    }
    return data;
}

bool WriteCrLfFile(const std::string& path, const BenchData& data) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    for (std::string_view line : data.lines) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fwrite("\r\n", 1, 2, file);
    }
    return std::fclose(file) == 0;
}

std::string_view WrittenLine(std::string_view line, uint32_t recordLength) {
    line = line.substr(0, recordLength);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return line;
}

uint64_t ExpectedBytes(const BenchData& data, uint32_t recordLength, uint32_t endLength) {
    uint64_t total = 0;
    for (std::string_view line : data.lines) total += WrittenLine(line, recordLength).size() + endLength;
    return total;
}

bool WriteShapedFile(const std::string& path, uint64_t bytes, uint32_t shortest, uint32_t longest, bool tabs,
                     ShapedFile* written) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // The shape is mixed into the seed but the byte count is not, so a smaller file of a shape is
    // the beginning of a larger one.
    Random random{kSeed ^ (uint64_t(shortest) << 32) ^ longest ^ (tabs ? 1 : 0)};
    std::string line;
    *written = ShapedFile{};
    bool ok = true;
    // The size is tested before each line, so the file ends with a whole line and may pass bytes
    // by part of one. shortest must be at least 1, because line.back() needs a character.
    while (ok && written->bytes < bytes) {
        const uint32_t length = shortest + uint32_t(random.Next() % (longest - shortest + 1));
        line.resize(length);
        for (uint32_t k = 0; k < length; ++k) {
            const uint64_t r = random.Next();
            line[k] = tabs && r % 8 == 0 ? '\t' : kAlphabet[(r >> 3) % (sizeof kAlphabet - 1)];
        }
        if (line.back() == ' ' || line.back() == '\t') line.back() = 'x';
        line += "\r\n";
        ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
        written->bytes += line.size();
        ++written->lines;
    }
    // fclose stands first so that the file is closed even when a write has failed.
    return std::fclose(file) == 0 && ok;
}
