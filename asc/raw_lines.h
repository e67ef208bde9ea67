// asc's own look at the bytes of the lines the driver reads: after each NEXT
// the driver tells where the line began (POINTER) and how many file bytes it
// occupied (BYTES), and RawLines hands out those bytes from a descriptor of the
// same file. Lines come in order, so reads are sequential and large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class RawLines {
public:
    explicit RawLines(int fd) : fd_(fd) {}

    // The count bytes at offset; false when they cannot all be read.
    [[nodiscard]] bool Read(uint64_t offset, uint32_t count, std::string_view* bytes);
    // The bytes of the window from offset on, at least count of them unless
    // the file ends (or a read fails) before offset + count. Valid until the
    // next Ahead or Read.
    [[nodiscard]] std::string_view Ahead(uint64_t offset, uint32_t count) {
        if (offset >= windowOffset_ && (offset + count <= windowOffset_ + window_.size() || atEnd_)) {
            const uint64_t from = offset - windowOffset_;
            if (from <= window_.size()) return std::string_view(window_).substr(size_t(from));
        }
        return Fill(offset, count);
    }

    // Whether the last window read ends where the file ends.
    bool atEnd() const { return atEnd_; }

private:
    std::string_view Fill(uint64_t offset, uint32_t count);

    int fd_;
    std::string window_;
    uint64_t windowOffset_ = 0;
    bool atEnd_ = false;  // the window reaches the end of the file
};

// How a line's bytes end, and how wide the driver makes its text.
struct LineShape {
    std::string_view text;   // the line without its end of record
    std::string_view end;    // the end of record it has (CR LF or LF when read as either)
    bool ended = false;      // by the end of record
    bool ctrlZ = false;      // by a Ctrl-Z that ends the file
};

// Splits the bytes of one line (as BYTES counted them) into text and end.
// crBeforeLf: the file is read with LF as the end of record and a CR just
// before it belongs to the line end (LineEnd::kCrLfOrLf).
LineShape ShapeOf(std::string_view bytes, std::string_view endOfRecord, bool ctrlZEnds, bool crBeforeLf = false);

// Characters the driver's scanner makes of text with tab setting tabSize:
// 0 drops a tab, a positive size expands it to the next multiple, a negative
// one to that many blanks, kKeepTabs keeps it as one character.
inline constexpr int32_t kKeepTabs = -100;
uint64_t ExpandedWidth(std::string_view text, int32_t tabSize);
