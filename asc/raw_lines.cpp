#include "asc/raw_lines.h"

#include <cstring>

#include "asc/source_bytes.h"

std::string_view RawLines::Fill(uint64_t offset, uint32_t count) {
    constexpr size_t kWindow = 256 * 1024;
    window_.resize(count > kWindow ? count : kWindow);
    size_t have = 0;
    // A stream answers what came so far, and a read beyond that would wait
    // for its writer: its first short read ends the window.
    const bool streamed = IsStreamed(fd_);
    while (have < window_.size()) {
        const size_t asked = window_.size() - have;
        const ssize_t n = ReadSourceAt(fd_, window_.data() + have, asked, offset + have);
        if (n <= 0) break;
        have += size_t(n);
        if (streamed && size_t(n) < asked) break;
    }
    // A short window ends where the file (or what could be read of it)
    // ends; a stream's only where the stream has ended.
    atEnd_ = have < window_.size() && (!streamed || SourceEndsAt(fd_, offset + have));
    window_.resize(have);
    windowOffset_ = offset;
    return window_;
}

bool RawLines::Read(uint64_t offset, uint32_t count, std::string_view* bytes) {
    if (offset < windowOffset_ || offset + count > windowOffset_ + window_.size()) {
        if (Fill(offset, count).size() < count) return false;
    }
    *bytes = std::string_view(window_).substr(size_t(offset - windowOffset_), count);
    return true;
}

LineShape ShapeOf(std::string_view bytes, std::string_view endOfRecord, bool ctrlZEnds, bool crBeforeLf) {
    LineShape shape;
    shape.text = bytes;
    if (!endOfRecord.empty() && bytes.size() >= endOfRecord.size() &&
        bytes.substr(bytes.size() - endOfRecord.size()) == endOfRecord) {
        shape.ended = true;
        size_t endLength = endOfRecord.size();
        if (crBeforeLf && bytes.size() > endLength && bytes[bytes.size() - endLength - 1] == '\r') ++endLength;
        shape.text.remove_suffix(endLength);
        shape.end = bytes.substr(bytes.size() - endLength);
    } else if (ctrlZEnds && !bytes.empty() && bytes.back() == '\x1A') {
        // An over-long line cut at a Ctrl-Z counts the Ctrl-Z among its bytes.
        shape.ctrlZ = true;
        shape.text.remove_suffix(1);
    }
    return shape;
}

uint64_t ExpandedWidth(std::string_view text, int32_t tabSize) {
    // Most lines hold no tab: their width is their length, found by memchr.
    if (tabSize == kKeepTabs || std::memchr(text.data(), '\t', text.size()) == nullptr) return text.size();
    uint64_t column = 0;
    for (char c : text) {
        if (c != '\t') {
            ++column;
        } else if (tabSize == kKeepTabs) {
            ++column;
        } else if (tabSize > 0) {
            // On to the next tab stop: with size 8, column 3 moves 5 to 8, and column 8 moves a
            // full 8 to 16.
            column += uint64_t(tabSize) - column % uint64_t(tabSize);
        } else if (tabSize < 0) {
            column += uint64_t(-int64_t(tabSize));
        }
    }
    return column;
}
