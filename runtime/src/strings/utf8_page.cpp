// A code page and UTF-8, both ways (qk7run/code_pages.h). The page's 256
// characters come from the platform's converter once; from them each byte's
// UTF-8 form is made, and a table sorted by character answers the way back.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "strings/code_page_table.h"
#include "qk7run/code_pages.h"

namespace {

std::mutex buildLock;
std::vector<std::unique_ptr<qk7::Utf8Page>> builtPages;  // guarded by buildLock; kept for the process

// The length of the run of bytes below 0x80 from at: 8 bytes a test, then
// the byte that ends the run is found alone.
size_t AsciiRun(const char* at, const char* end) {
    const char* start = at;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    while (end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if ((word & kHighBits) != 0) break;
        at += 8;
    }
    while (at < end && static_cast<unsigned char>(*at) < 0x80) ++at;
    return size_t(at - start);
}

// Decodes one well-formed UTF-8 character at text[0..left); its length, or 0
// when the bytes there are no well-formed character (a stray continuation
// byte, an overlong form, a surrogate, a character beyond U+10FFFF, a
// sequence cut short).
size_t DecodeUtf8(const unsigned char* text, size_t left, char32_t* character) {
    const unsigned char lead = text[0];
    size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range, narrowed for a few leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high) return 0;
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (text[i] & 0x3F);
    }
    *character = value;
    return length;
}

}  // namespace

namespace qk7 {

Utf8Page::Utf8Page(uint32_t page, const char32_t (&characters)[256], const bool (&defined)[256]) : page_(page) {
    for (int byte = 0; byte < 256; ++byte) {
        Encoded& encoded = encoded_[byte];
        encoded.length = 0;
        if (byte < 0x80) asciiSame_ = asciiSame_ && defined[byte] && characters[byte] == char32_t(byte);
        if (!defined[byte]) continue;
        const char32_t c = characters[byte];
        if (c < 0x80) {
            encoded.length = 1;
            encoded.bytes[0] = char(c);
        } else if (c < 0x800) {
            encoded.length = 2;
            encoded.bytes[0] = char(0xC0 | c >> 6);
            encoded.bytes[1] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            encoded.length = 3;
            encoded.bytes[0] = char(0xE0 | c >> 12);
            encoded.bytes[1] = char(0x80 | (c >> 6 & 0x3F));
            encoded.bytes[2] = char(0x80 | (c & 0x3F));
        } else {
            continue;  // beyond the BMP: no page here has one, treated as undefined
        }
        back_[backCount_++] = Back{c, uint8_t(byte)};
    }
    // Where two bytes carry one character the lower byte answers for it, as
    // the stable sort keeps the bytes' order.
    std::stable_sort(back_, back_ + backCount_,
                     [](const Back& a, const Back& b) { return a.character < b.character; });
}

const Utf8Page* Utf8Page::For(uint32_t page) {
    if (!IsSupportedOemPage(page) && !IsSupportedAnsiPage(page)) return nullptr;
    std::lock_guard<std::mutex> guard(buildLock);
    for (const auto& built : builtPages)
        if (built->page() == page) return built.get();
    char32_t characters[256];
    bool defined[256];
    if (!os::BuildCharacterTable(("CP" + std::to_string(page)).c_str(), characters, defined)) return nullptr;
    builtPages.push_back(std::make_unique<Utf8Page>(page, characters, defined));
    return builtPages.back().get();
}

int Utf8Page::ByteOf(char32_t character) const {
    if (character < 0x80 && asciiSame_) return int(character);
    const Back* end = back_ + backCount_;
    const Back* found = std::lower_bound(back_, end, character,
                                         [](const Back& entry, char32_t c) { return entry.character < c; });
    return found != end && found->character == character ? found->byte : -1;
}

uint64_t Utf8Page::ToUtf8(std::string_view bytes, std::string* out) const {
    uint64_t lost = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        if (asciiSame_) {
            const size_t run = AsciiRun(at, end);
            out->append(at, run);
            at += run;
            if (at == end) break;
        }
        const Encoded& encoded = encoded_[static_cast<unsigned char>(*at++)];
        if (encoded.length == 0) {
            out->push_back('?');
            ++lost;
        } else {
            out->append(encoded.bytes, encoded.length);
        }
    }
    return lost;
}

uint64_t Utf8Page::FromUtf8(std::string_view text, std::string* out) const {
    uint64_t lost = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    while (at < end) {
        if (asciiSame_) {
            const size_t run = AsciiRun(reinterpret_cast<const char*>(at), reinterpret_cast<const char*>(end));
            out->append(reinterpret_cast<const char*>(at), run);
            at += run;
            if (at == end) break;
        }
        char32_t character = *at;
        size_t length = *at < 0x80 ? 1 : DecodeUtf8(at, size_t(end - at), &character);
        const int byte = length != 0 ? ByteOf(character) : -1;
        if (byte < 0) {
            out->push_back('?');
            ++lost;
        } else {
            out->push_back(char(byte));
        }
        at += length != 0 ? length : 1;  // a byte of no character is marked alone
    }
    return lost;
}

}  // namespace qk7
