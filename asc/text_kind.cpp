#include "asc/text_kind.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "asc/source_bytes.h"

TextKind SniffTextKind(std::string_view head) {
    TextKind kind;
    auto startsWith = [head](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
    if (startsWith("\xEF\xBB\xBF")) {
        kind.utf8Mark = true;
        return kind;
    }
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        kind.utf16 = kind.byMark = true;
        kind.bigEndian = head[0] == '\xFE';
        return kind;
    }
    // Without a mark: UTF-16 of mostly ASCII text has a NUL in every other
    // place and none in the others. At least 8 pairs, so that one stray NUL
    // in a short text file is not taken for it.
    const size_t pairs = head.size() / 2;
    if (pairs < 8) return kind;
    size_t evenNuls = 0, oddNuls = 0;
    for (size_t i = 0; i < pairs * 2; i += 2) {
        evenNuls += head[i] == '\0';
        oddNuls += head[i + 1] == '\0';
    }
    // Nine in ten places of one parity are NUL, almost none of the other.
    if (oddNuls * 10 >= pairs * 9 && evenNuls * 10 < pairs) {
        kind.utf16 = true;
    } else if (evenNuls * 10 >= pairs * 9 && oddNuls * 10 < pairs) {
        kind.utf16 = kind.bigEndian = true;
    }
    return kind;
}

std::string DescribeUtf16(const TextKind& kind) {
    std::string text = kind.bigEndian ? "UTF-16 big-endian" : "UTF-16 little-endian";
    if (kind.byMark) return text + (kind.bigEndian ? " (byte-order mark FE FF)" : " (byte-order mark FF FE)");
    return text + " (a NUL byte in every other place)";
}

std::string ReadHead(int fd, size_t count) {
    std::string head(count, '\0');
    size_t have = 0;
    // A stream answers what came so far: a first whole line is enough to
    // judge by, so that a writer's first line is not kept waiting.
    while (have < count) {
        const ssize_t n = ReadSourceAt(fd, head.data() + have, count - have, have);
        if (n <= 0) break;
        have += size_t(n);
        if (have < count && std::memchr(head.data(), '\n', have) != nullptr) break;
    }
    head.resize(have);
    return head;
}
