// Code page tables through iconv (see code_page_table.h).
#include "strings/code_page_table.h"

#include <iconv.h>

namespace qk7::os {

bool BuildCodePageTable(const char* from, const char* to, uint8_t (&table)[256], bool (&lost)[256]) {
    iconv_t converter = iconv_open(to, from);
    if (converter == iconv_t(-1)) return false;
    for (int byte = 0; byte < 256; ++byte) {
        char in = char(byte);
        char out[8];
        char* inPointer = &in;
        char* outPointer = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // Reset the converter's shift state so one bad byte cannot taint the next.
        (void)iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        const bool single = result != size_t(-1) && inLeft == 0 && sizeof out - outLeft == 1;
        table[byte] = single ? uint8_t(out[0]) : uint8_t('?');
        lost[byte] = !single;
    }
    iconv_close(converter);
    return true;
}

}  // namespace qk7::os
