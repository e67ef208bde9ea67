// Which end of record a text file uses, as asc names it on its command line
// (--eol, --to-eol) and as the driver's ENDOFRECORD option spells it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class LineEnd { kAuto, kCrLf, kLf, kCr };

// "auto", "crlf", "lf", "cr" (any case); nothing for another word.
std::optional<LineEnd> ParseLineEnd(std::string_view word);
// "crlf", "lf", "cr" ("auto" for kAuto).
const char* LineEndName(LineEnd end);
// The bytes of the end of record.
std::string_view LineEndBytes(LineEnd end);
// The driver-string option that sets it: "/ENDOFRECORD=2,13,10" and so on.
std::string LineEndOption(LineEnd end);

// Whether driverString already sets the end of record itself (an option
// beginning with ENDOFRECORD after a '/', any case).
bool SetsEndOfRecord(std::string_view driverString);

// The end of record of the text that starts with head: the first CR or LF
// decides (CR LF, a lone LF, a lone CR). A head without either (an empty or a
// one-line file without end of record) gives CR LF, the driver's own default.
// complete: head is the whole file, so a CR as its last byte is a lone CR;
// otherwise a CR at the end of head is taken as the start of CR LF.
LineEnd DetectLineEnd(std::string_view head, bool complete);

// Reads the start of the file open as fd up to its first line end (with
// pread, so fd's offset stays; at most 16 MiB) and detects its end of record.
LineEnd DetectLineEndOfFile(int fd);
