// Lines gathered in order in one block of memory, to be written together:
// asc copy --shared writes each batch between one LOCK and UNLOCK.
//
// Each line keeps the bytes that go into the target's record buffer and the
// length to write. The memory of one batch is kept for the next, so after the
// first batches no line allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LineBatch {
public:
    // Full once it holds byteLimit bytes or lineLimit lines (at least one).
    LineBatch(size_t byteLimit, size_t lineLimit);

    struct Line {
        std::string_view bytes;  // for the record buffer
        uint32_t length;         // the length to write
    };

    void Add(std::string_view bytes, uint32_t length);
    [[nodiscard]] bool full() const { return bytes_.size() >= byteLimit_ || lines_.size() >= lineLimit_; }
    [[nodiscard]] bool empty() const { return lines_.empty(); }
    [[nodiscard]] size_t size() const { return lines_.size(); }
    // Valid until the next Add or Clear.
    [[nodiscard]] Line operator[](size_t k) const;
    void Clear();

private:
    struct Entry {
        size_t offset;  // of the line's bytes in bytes_
        size_t count;
        uint32_t length;
    };
    size_t byteLimit_;
    size_t lineLimit_;
    std::string bytes_;
    std::vector<Entry> lines_;
};
