/*
 * Text gathers in the buffer until Flush hands the stream its first used_ bytes and empties it, so
 * output keeps the order of the calls.
 */
#include "asc/line_output.h"

#include <unistd.h>

#include <charconv>
#include <cstring>

LineOutput::LineOutput(std::FILE* out)
    : out_(out), eachLine_(isatty(fileno(out)) != 0), buffer_(new char[kCapacity]) {}

void LineOutput::Put(std::string_view text) {
    if (text.size() > kCapacity - used_) {
        // What is gathered goes out first, so an over-long text written straight through stays
        // behind it.
        Flush();
        if (text.size() > kCapacity) {  // longer than the buffer: straight through
            std::fwrite(text.data(), 1, text.size(), out_);
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

void LineOutput::PutNumber(uint32_t number) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    Put(std::string_view(digits, size_t(end - digits)));
}

void LineOutput::EndLine() {
    // Put may leave the buffer exactly full, with no room for the newline.
    if (used_ == kCapacity) Flush();
    buffer_[used_++] = '\n';
    if (eachLine_) Flush();
}

void LineOutput::Flush() {
    if (used_ == 0) return;
    std::fwrite(buffer_.get(), 1, used_, out_);
    used_ = 0;
    if (eachLine_) std::fflush(out_);
}
