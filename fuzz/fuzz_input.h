// Takes the fuzzer's bytes apart into the choices of one run: numbers and
// texts from the front, whatever is left as the run's payload. Running out
// of bytes gives zeros and empty texts, so every input is a valid run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
    uint32_t Number(uint32_t bytes = 4) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < bytes; ++i) n |= uint32_t(Byte()) << (8 * i);
        return n;
    }
    // A value in [low, high].
    uint32_t Between(uint32_t low, uint32_t high) {
        const uint32_t span = high - low + 1;
        return low + (span == 0 ? Number() : Number(span <= 256 ? 1 : span <= 65536 ? 2 : 4) % span);
    }
    bool Flag() { return (Byte() & 1) != 0; }
    // A text of up to limit bytes: a length byte, then the bytes.
    std::string Text(size_t limit = 255) {
        size_t length = Byte();
        if (length > limit) length = limit;
        if (length > size_ - used_) length = size_ - used_;
        std::string text(reinterpret_cast<const char*>(data_ + used_), length);
        used_ += length;
        return text;
    }
    // Everything not taken yet.
    std::string Rest() {
        std::string rest(reinterpret_cast<const char*>(data_ + used_), size_ - used_);
        used_ = size_;
        return rest;
    }
    bool Empty() const { return used_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// A failed check: the fuzzer reports the input as a crash.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            __builtin_trap();                                                          \
        }                                                                              \
    } while (0)
