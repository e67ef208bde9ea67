// The code pages of the host: which OEM and ANSI pages Vex$OEMTOANSIdesc and
// Vex$ANSITOOEMdesc convert between, how a user chooses them, and the
// conversion of a page's text to and from UTF-8 for hosts that show or take
// text in UTF-8.
//
// Every page here is single-byte and keeps the bytes below 0x80 as ASCII;
// the tables of a page are built once, by the platform's converter (iconv on
// POSIX, the Windows code page calls there), and kept for the process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qk7 {

inline constexpr uint32_t kDefaultOemPage = 437;
inline constexpr uint32_t kDefaultAnsiPage = 1252;

// The pages a host may choose, by number, in ascending order.
std::span<const uint32_t> SupportedOemPages();
std::span<const uint32_t> SupportedAnsiPages();
bool IsSupportedOemPage(uint32_t page);
bool IsSupportedAnsiPage(uint32_t page);
// "437, 850, ..." for messages.
std::string PageList(std::span<const uint32_t> pages);

// The pages that the host's setting chooses. The environment variables
// QK_OEM_PAGE and QK_ANSI_PAGE come first, then the entries OemPage and
// AnsiPage of the runtime's profile section [QK7RUNX] (the file that
// QK_PROFILE names; on Windows the system's WIN.INI), then the defaults. A
// value is the page's number, with or without "CP" before it ("850",
// "cp850"). A value that names no supported page is not used: the next
// source decides, and the page's problem says which setting was passed over
// and why, so that a host can report it instead of converting with a page
// nobody chose.
struct CodePageChoice {
    uint32_t oem = kDefaultOemPage;
    uint32_t ansi = kDefaultAnsiPage;
    std::string oemProblem;   // "" when every OEM setting given was usable
    std::string ansiProblem;  // the same for the ANSI page
};
CodePageChoice ConfiguredCodePages();

// Puts two supported pages in use for the conversions from now on. False, and
// the pages in use stay, for a page that is not supported or that the
// platform's converter does not know. Until the first call, the first
// conversion puts ConfiguredCodePages() in use.
bool UseCodePages(uint32_t oemPage, uint32_t ansiPage);
// The pages in use (the configured ones before any conversion or choice).
uint32_t OemPage();
uint32_t AnsiPage();

// One supported page and UTF-8, both ways. Immutable once built, so one
// converter serves every thread.
class Utf8Page {
public:
    // The converter of a supported page, built on first use and kept for the
    // process; null for a page that is not supported or that the platform's
    // converter does not know.
    static const Utf8Page* For(uint32_t page);

    uint32_t page() const { return page_; }
    // Appends the UTF-8 form of bytes to out. A byte that the page leaves
    // undefined becomes '?'; the answer is how many did.
    uint64_t ToUtf8(std::string_view bytes, std::string* out) const;
    // Appends the page's bytes for the UTF-8 text to out. A character that
    // the page lacks, and each byte that is not part of well-formed UTF-8,
    // becomes '?'; the answer is how many did.
    uint64_t FromUtf8(std::string_view text, std::string* out) const;

    // characters[b] is the Unicode character of byte b where defined[b].
    // Hosts take converters from For.
    Utf8Page(uint32_t page, const char32_t (&characters)[256], const bool (&defined)[256]);

private:
    struct Encoded {
        uint8_t length;  // 0: the byte is undefined in the page
        char bytes[3];   // every character of these pages lies in the BMP
    };
    struct Back {
        char32_t character;
        uint8_t byte;
    };
    // A character's byte, or -1 when the page lacks it.
    int ByteOf(char32_t character) const;

    uint32_t page_;
    bool asciiSame_ = true;  // bytes below 0x80 are their ASCII characters
    Encoded encoded_[256];
    Back back_[256];          // the characters above 0x7F, by character
    uint32_t backCount_ = 0;
};

}  // namespace qk7
