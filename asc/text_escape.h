// How asc writes bytes that are not plain printable ASCII, and reads them back.
//
// One convention for everything asc shows or takes as text: the record of a
// read, a text answer, and the quoted texts of a script. Bytes below 0x20 and
// above 0x7E, the double quote, the backslash and the closing bracket (which
// ends a shown record) are written as C escapes, so every line of output is
// plain ASCII and can be compared byte for byte.
#pragma once

#include <string>
#include <string_view>

// The text with the escapes above applied.
std::string EscapeText(std::string_view bytes);

// Reads the C escape that starts at text[*at] (the character after the
// backslash) and advances *at past it. Accepts \t \r \n \0 \\ \" \' \] and
// \xHH (exactly two hex digits). False for anything else; *at is then unchanged.
bool ReadEscape(std::string_view text, size_t* at, char* byte);

// The text without its trailing blanks (what a record shows).
std::string_view TrimTrailingBlanks(std::string_view bytes);
