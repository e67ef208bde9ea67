// The byte buffers a block owns on the host heap (the copies of positions it
// keeps), replaced in one way with one rule for a failed allocation.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_api.h"

// The buffer that holds a copy of the length bytes at text: old itself while
// its length is already length, else fresh memory (old is released). A copy
// of nothing is still a buffer (of one byte), so that a kept empty text and no
// text at all stay apart. When no memory can be had, old is released all the
// same and the answer is null: a buffer never goes on holding a stale copy.
[[nodiscard]] char* ReplacedBytes(char* old, uint32_t oldLength, const char* text, uint32_t length);

// Makes the block's buffer (the member Bytes, with its length in the member
// Length) hold a copy of the length bytes at text, as ReplacedBytes says.
// False when no memory could be had: the block then has no buffer (null, 0).
template <auto Bytes, auto Length>
[[nodiscard]] bool ReplaceOwnedBytes(AsciiFile& file, const char* text, uint32_t length) {
    char* memory = ReplacedBytes(file.*Bytes, file.*Length, text, length);
    file.*Bytes = memory;
    file.*Length = memory != nullptr ? length : 0;
    return memory != nullptr;
}

// Releases the block's buffer; it has none afterwards (null, 0).
template <auto Bytes, auto Length>
void ReleaseOwnedBytes(AsciiFile& file) {
    _free(file.*Bytes);
    file.*Bytes = nullptr;
    file.*Length = 0;
}

// The three position copies of a block.
[[nodiscard]] inline bool KeepSavedPosition(AsciiFile& file, const char* text, uint32_t length) {
    return ReplaceOwnedBytes<&AsciiFile::savedPosition, &AsciiFile::savedPositionLength>(file, text, length);
}
[[nodiscard]] inline bool KeepPendingPosition(AsciiFile& file, const char* text, uint32_t length) {
    return ReplaceOwnedBytes<&AsciiFile::pendingPosition, &AsciiFile::pendingPositionLength>(file, text, length);
}
[[nodiscard]] inline bool KeepResetPosition(AsciiFile& file, const char* text, uint32_t length) {
    return ReplaceOwnedBytes<&AsciiFile::positionArgument, &AsciiFile::positionArgumentLength>(file, text, length);
}
inline void DropPendingPosition(AsciiFile& file) {
    ReleaseOwnedBytes<&AsciiFile::pendingPosition, &AsciiFile::pendingPositionLength>(file);
}
