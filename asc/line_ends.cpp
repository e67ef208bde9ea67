/*
 * Translates line-end choices between command-line words, bytes and driver options, and works out
 * the choice from a file's contents. DetectLineEndOfFile does the reading and passes its findings
 * to DetectLineEnd, which makes the decision.
 */
#include "asc/line_ends.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "asc/source_bytes.h"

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
    case LineEnd::kCrLfOrLf: return "crlf-or-lf";
    case LineEnd::kAuto: break;
    }
    return "auto";
}

// kAuto falls to CR LF here, and in LineEndOption too.
std::string_view LineEndBytes(LineEnd end) {
    switch (end) {
    case LineEnd::kLf:
    case LineEnd::kCrLfOrLf: return "\n";
    case LineEnd::kCr: return "\r";
    default: return "\r\n";
    }
}

// The first number counts the bytes and the rest are their codes: 1,10 is one LF; 2,13,10 is CR,
// then LF.
std::string LineEndOption(LineEnd end) {
    switch (end) {
    case LineEnd::kLf:
    case LineEnd::kCrLfOrLf: return "/ENDOFRECORD=1,10";
    case LineEnd::kCr: return "/ENDOFRECORD=1,13";
    default: return "/ENDOFRECORD=2,13,10";
    }
}

bool SetsEndOfRecord(std::string_view driverString) { return SetsOption(driverString, "ENDOFRECORD"); }

// Compares only the start of what follows each slash, so "/endofrecord=1,10" matches ENDOFRECORD,
// and so would a longer word beginning with it. kKeyword has to be upper case, as only the driver
// string is folded.
bool SetsOption(std::string_view driverString, std::string_view kKeyword) {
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

// For example, a complete "a\rb" gives kCr, an incomplete "a\r" gives kCrLfOrLf, and "a\rb\n"
// gives kCrLfOrLf because an LF turns up later.
LineEnd DetectLineEnd(std::string_view head, bool complete, bool lfLater) {
    const size_t at = head.find_first_of("\r\n");
    if (at == std::string_view::npos) return LineEnd::kCrLf;
    if (head[at] == '\n') return LineEnd::kCrLfOrLf;
    if (at + 1 < head.size()) {
        if (head[at + 1] == '\n') return LineEnd::kCrLfOrLf;
    } else if (!complete) {
        return LineEnd::kCrLfOrLf;  // the LF that may follow was not read
    }
    const bool lf = lfLater || head.find('\n', at) != std::string_view::npos;
    return lf ? LineEnd::kCrLfOrLf : LineEnd::kCr;
}

LineEnd DetectLineEndOfFile(int fd) {
    // Read until the first line end, in steps of 64 KiB; the head kept is at
    // most 16 MiB (a file whose first line is longer reads with the
    // default). Past a lone CR only the question whether an LF follows is
    // left, answered a block at a time without keeping what was read.
    constexpr size_t kStep = 64 * 1024;
    constexpr size_t kFarthest = 16u << 20;
    std::string head;
    bool complete = false;
    auto readAt = [fd](char* into, size_t count, uint64_t offset) { return ReadSourceAt(fd, into, count, offset); };
    while (head.size() < kFarthest) {
        const size_t have = head.size();
        head.resize(have + kStep);
        const ssize_t n = readAt(head.data() + have, kStep, have);
        // Trims the unread tail, so the filler bytes from the first resize never count as file
        // data; a failed read trims the whole step.
        head.resize(have + size_t(n > 0 ? n : 0));
        if (n <= 0) {
            // Only a read of 0 proves the end of the file; an error leaves complete false.
            complete = n == 0;
            break;
        }
        // A CR at the very end of what was read waits for the next byte.
        const size_t at = head.find_first_of("\r\n", have);
        if (at != std::string::npos && (head[at] == '\n' || at + 1 < head.size())) break;
    }
    const size_t at = head.find_first_of("\r\n");
    bool lfLater = false;
    // Reading on is needed only when a CR followed by another byte has no LF after it in an
    // incomplete head; DetectLineEnd settles the other cases from the head alone.
    if (!complete && at != std::string::npos && head[at] == '\r' && at + 1 < head.size() && head[at + 1] != '\n' &&
        head.find('\n', at) == std::string::npos) {
        std::string block(kStep, '\0');
        for (uint64_t offset = head.size();; offset += block.size()) {
            const ssize_t n = readAt(block.data(), block.size(), offset);
            if (n <= 0) break;
            if (std::memchr(block.data(), '\n', size_t(n)) != nullptr) {
                lfLater = true;
                break;
            }
            // After a short read the loop must advance by what arrived: 1000 bytes at offset 65536
            // put the next read at 66536, where a full step would skip data.
            if (size_t(n) < block.size()) block.resize(size_t(n));
        }
    }
    return DetectLineEnd(head, complete, lfLater);
}
