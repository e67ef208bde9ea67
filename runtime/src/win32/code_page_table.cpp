// Code page tables through MultiByteToWideChar and WideCharToMultiByte (see
// code_page_table.h). Code pages are named as for the POSIX build's iconv
// ("CP437", "CP1252", "ISO-8859-1"), so hosts name them alike on both.
#include "strings/code_page_table.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace qk7::os {

namespace {

bool SameLetters(const char* text, const char* prefix, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The decimal number that text holds and nothing else; 0 if none.
UINT NumberOf(const char* text) {
    if (*text == 0) return 0;
    UINT number = 0;
    for (; *text != 0; ++text) {
        if (!std::isdigit(static_cast<unsigned char>(*text)) || number > 65535) return 0;
        number = number * 10 + UINT(*text - '0');
    }
    return number;
}

// The Windows code page of a name that POSIX converters know, in any case:
// "CP<number>" and "ISO-8859-<part>" (Windows numbers these 28590 + part).
// 0 when the name is neither or Windows has no such code page installed.
UINT CodePageOf(const char* name) {
    if (name == nullptr) return 0;
    UINT number = 0;
    if (std::strlen(name) > 2 && SameLetters(name, "CP", 2)) {
        number = NumberOf(name + 2);
    } else if (std::strlen(name) > 9 && SameLetters(name, "ISO-8859-", 9)) {
        const UINT part = NumberOf(name + 9);
        number = part >= 1 && part <= 16 ? 28590 + part : 0;
    }
    return number != 0 && IsValidCodePage(number) ? number : 0;
}

}  // namespace

bool BuildCodePageTable(const char* from, const char* to, uint8_t (&table)[256], bool (&lost)[256]) {
    const UINT fromPage = CodePageOf(from);
    const UINT toPage = CodePageOf(to);
    if (fromPage == 0 || toPage == 0) return false;
    for (int byte = 0; byte < 256; ++byte) {
        const char in = char(byte);
        wchar_t wide = 0;
        char out[8];
        BOOL lacked = FALSE;
        // No best fit in either direction: a character the target lacks must
        // become the mark, not a look-alike letter.
        const bool single = MultiByteToWideChar(fromPage, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) == 1 &&
                            WideCharToMultiByte(toPage, WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr,
                                                &lacked) == 1 &&
                            !lacked;
        table[byte] = single ? uint8_t(out[0]) : uint8_t('?');
        lost[byte] = !single;
    }
    return true;
}

bool BuildCharacterTable(const char* page, char32_t (&characters)[256], bool (&defined)[256]) {
    const UINT number = CodePageOf(page);
    if (number == 0) return false;
    for (int byte = 0; byte < 256; ++byte) {
        const char in = char(byte);
        wchar_t wide = 0;
        // A lone surrogate is no character; every character of these pages
        // lies in the BMP.
        defined[byte] = MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) == 1 &&
                        (wide < 0xD800 || wide > 0xDFFF);
        characters[byte] = defined[byte] ? char32_t(wide) : 0;
    }
    return true;
}

}  // namespace qk7::os
