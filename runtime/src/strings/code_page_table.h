// One byte-to-byte table between two single-byte code pages, built by the
// platform's converter: iconv on POSIX, the Windows code page calls there.
#pragma once

#include <cstdint>

namespace qk7::os {

// table[b] is byte b of code page from written in code page to; a byte whose
// character the target lacks (or that from leaves undefined) becomes '?' and
// has lost[b] set. False when the platform knows either code page name not
// ("CP437", "CP1252").
[[nodiscard]] bool BuildCodePageTable(const char* from, const char* to, uint8_t (&table)[256], bool (&lost)[256]);

}  // namespace qk7::os
