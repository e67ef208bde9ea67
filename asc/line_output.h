// Lines for a stdio stream gathered in one large buffer and handed over a
// buffer at a time, so a line costs one copy instead of two stdio calls. On a
// terminal each line goes out when it ends, as stdio's line buffering does.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string_view>

#include "asc/short_copy.h"

class LineOutput {
public:
    explicit LineOutput(std::FILE* out);
    ~LineOutput() { Flush(); }
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    void Put(std::string_view text);
    void PutNumber(uint32_t number);  // in decimal
    void EndLine();                   // a '\n'
    // Put(text) and EndLine() in one: a line that fits the buffer is one copy.
    void PutLine(std::string_view text) {
        if (text.size() < kCapacity - used_ && !eachLine_) {
            CopyShort(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
            buffer_[used_++] = '\n';
            return;
        }
        Put(text);
        EndLine();
    }
    // Hands everything gathered to the stream (whose own error state keeps
    // any failure, as with fwrite).
    void Flush();

private:
    static constexpr size_t kCapacity = 64 * 1024;
    std::FILE* out_;
    bool eachLine_;  // a terminal sees every line as it ends
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};
