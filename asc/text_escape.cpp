/*
 * Turns raw bytes into printable ASCII and back, and cuts the blank padding off records.
 * EscapeText and ReadEscape are not exact mirrors: the reader also accepts \0 and \', while the
 * writer shows a zero byte as \x00 and leaves a single quote alone.
 */
#include "asc/text_escape.h"

#include <emmintrin.h>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EscapeText(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and spoil the range test and
        // the shift; unsigned, it gives the digits E and 9.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case ']': out += "\\]"; continue;
        default: break;
        }
        if (u < 0x20 || u > 0x7E) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadEscape(std::string_view text, size_t* at, char* byte) {
    if (*at >= text.size()) return false;
    char c = text[*at];
    switch (c) {
    case 't': *byte = '\t'; break;
    case 'r': *byte = '\r'; break;
    case 'n': *byte = '\n'; break;
    case '0': *byte = '\0'; break;
    case '\\': case '"': case '\'': case ']': *byte = c; break;
    case 'x': {
        // Here *at is on the x, so both digits must lie inside text: "x4" is refused, while "x41"
        // gives 4 * 16 + 1 = 65, the letter A.
        if (*at + 2 >= text.size()) return false;
        int high = HexValue(text[*at + 1]);
        int low = HexValue(text[*at + 2]);
        if (high < 0 || low < 0) return false;
        *byte = static_cast<char>(high * 16 + low);
        *at += 3;
        return true;
    }
    default: return false;
    }
    *at += 1;
    return true;
}

// A record's tail is mostly blanks (the driver pads every short line to the
// record), so the scan backwards takes 64 bytes a step while all are blank,
// then 16, then one.
std::string_view TrimTrailingBlanks(std::string_view bytes) {
    size_t n = bytes.size();
    const __m128i blanks = _mm_set1_epi8(' ');
    auto blank16 = [&](const char* at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), blanks);
    };
    while (n >= 64) {
        const char* at = bytes.data() + n - 64;
        const __m128i all = _mm_and_si128(_mm_and_si128(blank16(at), blank16(at + 16)),
                                          _mm_and_si128(blank16(at + 32), blank16(at + 48)));
        // The mask has one bit per byte position, so 0xFFFF means that all four 16-byte blocks are
        // blank. A block of 150 blanks shrinks to 86 and 22 here, then to 6 in the next loop, and
        // the last loop removes those singly.
        if (_mm_movemask_epi8(all) != 0xFFFF) break;
        n -= 64;
    }
    while (n >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + n - 16));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks)) != 0xFFFF) break;
        n -= 16;
    }
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return bytes.substr(0, n);
}
