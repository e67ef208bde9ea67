// Code page tables through iconv (see code_page_table.h), one byte at a time:
// 256 calls per table, made once per page.
#include "strings/code_page_table.h"

#include <iconv.h>

namespace qk7::os {

namespace {

// Converts the single byte through converter into out; the bytes written,
// or 0 when iconv cannot convert it.
size_t ConvertByte(iconv_t converter, int byte, char (&out)[8]) {
    char in = char(byte);
    char* inPointer = &in;
    char* outPointer = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // Reset the converter's shift state so one bad byte cannot taint the next.
    (void)iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    return result != size_t(-1) && inLeft == 0 ? sizeof out - outLeft : 0;
}

}  // namespace

bool BuildCodePageTable(const char* from, const char* to, uint8_t (&table)[256], bool (&lost)[256]) {
    iconv_t converter = iconv_open(to, from);
    if (converter == iconv_t(-1)) return false;
    for (int byte = 0; byte < 256; ++byte) {
        char out[8];
        const bool single = ConvertByte(converter, byte, out) == 1;
        table[byte] = single ? uint8_t(out[0]) : uint8_t('?');
        lost[byte] = !single;
    }
    iconv_close(converter);
    return true;
}

bool BuildCharacterTable(const char* page, char32_t (&characters)[256], bool (&defined)[256]) {
    iconv_t converter = iconv_open("UTF-32LE", page);
    if (converter == iconv_t(-1)) return false;
    for (int byte = 0; byte < 256; ++byte) {
        char out[8];
        // One byte of a single-byte page is one character, never two.
        defined[byte] = ConvertByte(converter, byte, out) == 4;
        characters[byte] = defined[byte] ? char32_t(uint8_t(out[0]) | uint8_t(out[1]) << 8 |
                                                    uint8_t(out[2]) << 16 | uint32_t(uint8_t(out[3])) << 24)
                                         : 0;
    }
    iconv_close(converter);
    return true;
}

}  // namespace qk7::os
