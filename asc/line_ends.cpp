/*
 * Translates an end of record between its command-line word, its bytes and its driver option, and
 * detects which one a text uses. DetectLineEndOfFile gathers enough of the file for DetectLineEnd
 * to decide, because a CR settles nothing until the next byte, or the end of the file, is known.
 * kAuto has no bytes of its own: LineEndBytes and LineEndOption answer CR LF for it.
 */
#include "asc/line_ends.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

std::optional<LineEnd> ParseLineEnd(std::string_view word) {
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "auto") return LineEnd::kAuto;
    if (lower == "crlf") return LineEnd::kCrLf;
    if (lower == "lf") return LineEnd::kLf;
    if (lower == "cr") return LineEnd::kCr;
    return std::nullopt;
}

const char* LineEndName(LineEnd end) {
    switch (end) {
    case LineEnd::kCrLf: return "crlf";
    case LineEnd::kLf: return "lf";
    case LineEnd::kCr: return "cr";
    case LineEnd::kAuto: break;
    }
    return "auto";
}

std::string_view LineEndBytes(LineEnd end) {
    switch (end) {
    case LineEnd::kLf: return "\n";
    case LineEnd::kCr: return "\r";
    default: return "\r\n";
    }
}

std::string LineEndOption(LineEnd end) {
    switch (end) {
    case LineEnd::kLf: return "/ENDOFRECORD=1,10";
    case LineEnd::kCr: return "/ENDOFRECORD=1,13";
    default: return "/ENDOFRECORD=2,13,10";
    }
}

bool SetsEndOfRecord(std::string_view driverString) {
    constexpr std::string_view kKeyword = "ENDOFRECORD";
    // Each slash is tried in turn, so "/TAB=4/EndOfRecord=1,10" fails at the first and matches at
    // the second.
    for (size_t slash = driverString.find('/'); slash != std::string_view::npos;
         slash = driverString.find('/', slash + 1)) {
        std::string_view rest = driverString.substr(slash + 1);
        if (rest.size() < kKeyword.size()) continue;
        bool same = true;
        for (size_t i = 0; i < kKeyword.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(rest[i])) == kKeyword[i];
        if (same) return true;
    }
    return false;
}

LineEnd DetectLineEnd(std::string_view head, bool complete) {
    const size_t at = head.find_first_of("\r\n");
    if (at == std::string_view::npos) return LineEnd::kCrLf;
    if (head[at] == '\n') return LineEnd::kLf;
    // "a\rb" gives a lone CR and "a\r\n" gives CR LF; "a\r" has no next byte, so complete decides
    // below.
    if (at + 1 < head.size()) return head[at + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
    return complete ? LineEnd::kCr : LineEnd::kCrLf;
}

LineEnd DetectLineEndOfFile(int fd) {
    // Read until the first line end, in steps of 64 KiB, at most as far as a
    // record can reach: a file whose first line is longer is read with the
    // default, and its first record is cut either way.
    constexpr size_t kStep = 64 * 1024;
    constexpr size_t kFarthest = 16u << 20;
    std::string head;
    bool complete = false;
    while (head.size() < kFarthest) {
        const size_t have = head.size();
        head.resize(have + kStep);
        ssize_t n = pread(fd, head.data() + have, kStep, off_t(have));
        if (n < 0 && errno == EINTR) {
            // An interrupted read added nothing, so the zero bytes from the resize are taken off
            // before trying again.
            head.resize(have);
            continue;
        }
        head.resize(have + size_t(n > 0 ? n : 0));
        if (n <= 0) {
            // Only a read of 0 bytes proves the whole file was seen; after a read error a final CR
            // still counts as the start of CR LF.
            complete = n == 0;
            break;
        }
        // A CR at the very end of what was read waits for the next byte.
        const size_t at = head.find_first_of("\r\n", have);
        // A file holding just "a\r" finds the CR at 1 with nothing behind it, reads again, gets 0
        // bytes and ends as a lone CR. The search covers only the new bytes, but DetectLineEnd
        // scans head from its beginning, so a CR that closed the previous step still decides.
        if (at != std::string::npos && at + 1 < head.size()) break;
    }
    return DetectLineEnd(head, complete);
}
