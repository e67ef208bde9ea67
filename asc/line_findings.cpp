/*
 * Turns one measured line into findings appended to the caller's vector. The checks run in the
 * order of the enum and do not exclude one another, so a line can yield several findings, but each
 * kind at most once. Nothing is kept between calls: what the file's line ends are must already
 * stand in the rules. Names and texts are looked up in a table by the kind's value.
 */
#include "asc/line_findings.h"

#include <cstdio>
#include <cstring>

#include "qk7run/diagnostics.h"

namespace {

struct KindNames {
    const char* name;
    const char* text;
};

// Indexed by the enum's value, so the rows must stand in the order of FindingKind. A row left out
// still compiles and leaves null pointers in the last one.
constexpr KindNames kNames[kFindingKinds] = {
    {"long-line", "line longer than the record"},
    {"mixed-line-end", "another end of record than the file's"},
    {"lone-cr", "CR that ends no line"},
    {"lone-lf", "LF that ends no line"},
    {"tab", "tab"},
    {"trailing-blank", "trailing blanks"},
    {"ctrl-z", "Ctrl-Z before the end of the file"},
    {"no-end-of-record", "last line without end of record"},
    {"unconvertible", "byte the code pages cannot convert"},
    {"nul-byte", "NUL byte (binary data?)"},
    {"byte-order-mark", "byte-order mark"},
    {"utf-16", "UTF-16 text"},
};

}  // namespace

const char* FindingName(FindingKind kind) { return kNames[int(kind)].name; }
const char* FindingText(FindingKind kind) { return kNames[int(kind)].text; }

void FindInLine(const MeasuredLine& line, const FindingRules& rules, std::vector<Finding>* findings) {
    const std::string_view text = line.shape.text;
    auto add = [&](FindingKind kind, std::string detail) {
        findings->push_back(Finding{kind, line.number, line.pointer, std::move(detail)});
    };
    if (line.cut)
        add(FindingKind::kLongLine,
            std::to_string(line.width) + " characters, record " + std::to_string(rules.recordLength));

    const bool lfFile = rules.endOfRecord == "\n";
    const bool crFile = rules.endOfRecord == "\r";
    bool mixed = false;
    std::string_view rest = text;
    if (rules.eitherLineEnd) {
        // The line's own end, CR LF or LF, against the first line's.
        if (line.shape.ended && !rules.firstLineEnd.empty() && line.shape.end != rules.firstLineEnd)
            add(FindingKind::kMixedLineEnd, line.shape.end == "\r\n" ? "CR LF, the first line ends with LF"
                                                                       : "LF, the first line ends with CR LF");
    } else {
        // A CR LF split by a lone-LF or lone-CR reading shows up as a CR at
        // the end of an LF line or an LF at the start of a CR line.
        mixed = (lfFile && !text.empty() && text.back() == '\r') || (crFile && !text.empty() && text.front() == '\n');
        if (mixed) add(FindingKind::kMixedLineEnd, "CR LF");
    }
    // The half of a CR LF already reported is taken off, so that it is not reported again as a
    // lone CR or LF: in an LF file "ab\r" leaves "ab".
    if (mixed && lfFile) rest.remove_suffix(1);
    if (mixed && crFile) rest.remove_prefix(1);
    if (size_t at = rest.find('\r'); at != std::string_view::npos && !crFile)
        add(FindingKind::kLoneCr, "at column " + std::to_string(at + 1 + (mixed && crFile)));
    // Columns count from the whole text, so an LF taken off the front is added back: in a CR file
    // "\nb\nc" is searched as "b\nc", found at index 1 and reported as column 3.
    if (size_t at = rest.find('\n'); at != std::string_view::npos && !lfFile)
        add(FindingKind::kLoneLf, "at column " + std::to_string(at + 1 + (mixed && crFile)));

    if (size_t at = text.find('\t'); at != std::string_view::npos)
        add(FindingKind::kTab, "at column " + std::to_string(at + 1));
    // Only spaces count, not tabs. The size test comes first, so a line of nothing but spaces
    // stops at its full length.
    size_t blanks = 0;
    while (blanks < text.size() && text[text.size() - 1 - blanks] == ' ') ++blanks;
    if (blanks > 0) add(FindingKind::kTrailingBlank, std::to_string(blanks) + " blank(s)");
    if (size_t at = text.find('\x1A'); at != std::string_view::npos)
        add(FindingKind::kCtrlZ, "at column " + std::to_string(at + 1));

    // With both flags set, fromOem decides the direction.
    if (rules.fromOem || rules.toOem) {
        for (size_t i = 0; i < text.size(); ++i) {
            // Where char is signed, 0xE4 would be negative and print as 0xFFFFFFE4 without this
            // cast.
            const auto byte = static_cast<uint8_t>(text[i]);
            if (qk7::CannotConvert(rules.fromOem, byte)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", unsigned(byte));
                add(FindingKind::kUnconvertible, std::string(hex) + " at column " + std::to_string(i + 1));
                // The first such byte stands for the line.
                break;
            }
        }
    }
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        add(FindingKind::kNulByte,
            "at column " + std::to_string(static_cast<const char*>(nul) - text.data() + 1));
}
