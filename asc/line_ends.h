// Which end of record a text file uses, as asc names it on its command line
// (--eol, --to-eol) and as the driver's ENDOFRECORD option spells it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// kCrLfOrLf is how a file with CR LF or LF line ends is read: LF is the end
// of record and a CR just before it belongs to the line end, so lines end at
// either, and a CR anywhere else is data. It is never typed by a user.
enum class LineEnd { kAuto, kCrLf, kLf, kCr, kCrLfOrLf };

// "auto", "crlf", "lf", "cr" (any case); nothing for another word.
std::optional<LineEnd> ParseLineEnd(std::string_view word);
// "crlf", "lf", "cr", "crlf-or-lf" ("auto" for kAuto).
const char* LineEndName(LineEnd end);
// The bytes of the end of record.
std::string_view LineEndBytes(LineEnd end);
// The driver-string option that sets it: "/ENDOFRECORD=2,13,10" and so on
// (kCrLfOrLf reads with LF, "/ENDOFRECORD=1,10").
std::string LineEndOption(LineEnd end);

// Whether driverString already sets the end of record itself (an option
// beginning with ENDOFRECORD after a '/', any case).
bool SetsEndOfRecord(std::string_view driverString);
// The same for any option keyword (upper case), e.g. "CTRLZISEOF".
bool SetsOption(std::string_view driverString, std::string_view keyword);

// How the file that starts with head is read, by its first line end: CR LF
// or LF gives kCrLfOrLf (a file may mix the two, as damaged DOS files do); a
// lone CR gives kCr, unless an LF follows anywhere later (found), since a
// file whose line ends are LF keeps a lone CR as data. A head without CR or
// LF (an empty or a one-line file without end of record) gives CR LF, the
// driver's own default. complete: head is the whole file, so a CR as its last
// byte is a lone CR; otherwise a CR at the end of head may begin a CR LF.
LineEnd DetectLineEnd(std::string_view head, bool complete, bool lfLater = false);

// Reads the start of the file open as fd up to its first line end (with
// pread, so fd's offset stays) and detects how it is read. Only a file whose
// first line end is a lone CR is read on, until an LF or its end.
LineEnd DetectLineEndOfFile(int fd);
