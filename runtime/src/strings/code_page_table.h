// What the platform's converter tells of single-byte code pages: iconv on
// POSIX, the Windows code page calls there. Pages are named as iconv names
// them ("CP437", "CP1252"), on both platforms.
#pragma once

#include <cstdint>

namespace qk7::os {

// table[b] is byte b of code page from written in code page to; a byte whose
// character the target lacks (or that from leaves undefined) becomes '?' and
// has lost[b] set. False when the platform knows either code page name not.
[[nodiscard]] bool BuildCodePageTable(const char* from, const char* to, uint8_t (&table)[256], bool (&lost)[256]);

// characters[b] is the Unicode character of byte b of the page, where
// defined[b]; a byte the page leaves undefined has defined[b] clear. False
// when the platform does not know the page.
[[nodiscard]] bool BuildCharacterTable(const char* page, char32_t (&characters)[256], bool (&defined)[256]);

}  // namespace qk7::os
