/*
 * Takes off the sign, then the base prefix, then gathers the digits in a 64-bit total; *value is
 * written only on success.
 */
#include "asc/numbers.h"

bool ParseNumber(std::string_view text, uint32_t* value) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    unsigned base = 10;
    // A bare "0x" stays decimal and fails at its x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t n = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return false;
        if (digit >= base) return false;
        n = n * base + digit;
        // Checked after every digit, so the 64-bit total cannot overflow however long the text is.
        if (n > 0xFFFFFFFFull) return false;
    }
    // A negative number must fit a signed 32-bit entry.
    if (negative && n > 0x80000000ull) return false;
    *value = negative ? uint32_t(0u - uint32_t(n)) : uint32_t(n);
    return true;
}
