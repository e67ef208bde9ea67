// What asc check looks for in a line: the things that trip up programs that
// read text files. Each finding names its line; the rules see only the line's
// bytes, how it ended and the file's end of record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asc/line_measurer.h"

enum class FindingKind {
    kLongLine,        // more characters than the record holds: a reader cuts it
    kMixedLineEnd,    // another end of record than the file's (CR LF in an LF file)
    kLoneCr,          // a CR that ends no line
    kLoneLf,          // an LF that ends no line
    kTab,             // a tab: readers expand it as they like
    kTrailingBlank,   // blanks at the end of the line, lost by clipping writers
    kCtrlZ,           // a Ctrl-Z before the end of the file: readers stop there
    kNoEndOfRecord,   // the last line has no end of record
    kUnconvertible,   // a byte the code pages cannot convert (becomes '?')
    kNulByte,         // a NUL byte: binary data, or text in another encoding
    kByteOrderMark,   // the file starts with a UTF-8 byte-order mark, data to a reader
    kUtf16,           // the file is UTF-16: a reader of single-byte lines takes it apart
};
inline constexpr int kFindingKinds = 12;

// "long-line", "mixed-line-end", ... as the JSON names them.
const char* FindingName(FindingKind kind);
// "line longer than the record", ... for people.
const char* FindingText(FindingKind kind);

struct Finding {
    FindingKind kind;
    uint64_t line;
    uint32_t pointer;
    std::string detail;  // e.g. "1030 characters, record 1024"
};

struct FindingRules {
    std::string endOfRecord;  // the file's, as the driver reads it
    // Lines end at CR LF or LF (LineEnd::kCrLfOrLf): a line is of mixed
    // ends when its end is not that of the file's first ended line.
    bool eitherLineEnd = false;
    std::string firstLineEnd;  // CR LF or LF; empty before the first ended line
    uint32_t recordLength = 0;
    bool fromOem = false;     // check OEM bytes on their way to ANSI
    bool toOem = false;       // check ANSI bytes on their way to OEM
};

// Appends the findings of one line (in the order of FindingKind).
void FindInLine(const MeasuredLine& line, const FindingRules& rules, std::vector<Finding>* findings);
