#include "asc/text_escape.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EscapeText(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case ']': out += "\\]"; continue;
        default: break;
        }
        if (u < 0x20 || u > 0x7E) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadEscape(std::string_view text, size_t* at, char* byte) {
    if (*at >= text.size()) return false;
    char c = text[*at];
    switch (c) {
    case 't': *byte = '\t'; break;
    case 'r': *byte = '\r'; break;
    case 'n': *byte = '\n'; break;
    case '0': *byte = '\0'; break;
    case '\\': case '"': case '\'': case ']': *byte = c; break;
    case 'x': {
        if (*at + 2 >= text.size()) return false;
        int high = HexValue(text[*at + 1]);
        int low = HexValue(text[*at + 2]);
        if (high < 0 || low < 0) return false;
        *byte = static_cast<char>(high * 16 + low);
        *at += 3;
        return true;
    }
    default: return false;
    }
    *at += 1;
    return true;
}

std::string_view TrimTrailingBlanks(std::string_view bytes) {
    size_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return bytes.substr(0, n);
}
