// A record's text on its way between the driver and what asc writes, when
// one side is UTF-8: a page's bytes made UTF-8 (--to-utf8, cat on a UTF-8
// terminal) or UTF-8 made a page's bytes (--from-utf8). The driver then
// reads and writes the bytes unconverted; the page's own table does the
// whole conversion, so that a character the ANSI page lacks still reaches
// UTF-8 from an OEM file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qk7run/code_pages.h"

class TextRecoding {
public:
    enum class Direction { kNone, kToUtf8, kFromUtf8 };

    TextRecoding() = default;
    // page must be supported (the options check it before).
    TextRecoding(Direction direction, uint32_t page);

    bool active() const { return page_ != nullptr; }
    // Of the bytes a recoding writes per byte it reads, at most.
    static constexpr uint32_t kMostBytesPerByte = 3;

    // text recoded, in a buffer kept for the next call (nothing is allocated
    // per record once it has grown); each '?' made for a byte or character
    // that the other side lacks is added to *lost. Inactive: text as it is.
    std::string_view Apply(std::string_view text, uint64_t* lost) {
        return page_ == nullptr ? text : Recode(text, lost);
    }

private:
    std::string_view Recode(std::string_view text, uint64_t* lost);

    Direction direction_ = Direction::kNone;
    const qk7::Utf8Page* page_ = nullptr;
    std::string buffer_;
};

// Whether standard output is a terminal that shows UTF-8: a POSIX locale
// whose character set is UTF-8, a Windows console set to code page 65001.
bool StandardOutputShowsUtf8();
