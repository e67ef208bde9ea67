// What the first bytes of a file say about its kind: a byte-order mark, or
// UTF-16 text, which a reader of single-byte lines takes apart (every other
// byte of it is a NUL for ASCII characters, and its line ends are two bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TextKind {
    bool utf8Mark = false;   // starts with EF BB BF
    bool utf16 = false;      // UTF-16 by its mark or by the pattern of its NUL bytes
    bool bigEndian = false;  // of UTF-16
    bool byMark = false;     // of UTF-16: found by its byte-order mark
};

// Judges the first bytes of a file (up to a few hundred are enough).
TextKind SniffTextKind(std::string_view head);

// "UTF-16 little-endian (byte-order mark FF FE)", "UTF-16 big-endian (NUL
// bytes in every other place)": for messages.
std::string DescribeUtf16(const TextKind& kind);

// Reads the first bytes of the file open as fd (pread, the offset stays).
std::string ReadHead(int fd, size_t count);
