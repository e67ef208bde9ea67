// Every byte of every supported code page converts as iconv converts it: OEM
// to ANSI and back for each pair of pages, each page to UTF-8 and back, and
// the characters a page lacks become '?' and are counted. iconv here is the
// reference, called byte by byte; the runtime builds its tables once.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "qk7run/code_pages.h"
#include "qk7run/diagnostics.h"
#include "qk7run/runtime.h"

namespace {

uint32_t NoDriver(int32_t, FileBlock*, const uint32_t*) { return 0; }

std::string PageName(uint32_t page) { return "CP" + std::to_string(page); }

// What iconv makes of text, or nothing when it cannot convert all of it.
std::optional<std::string> Iconv(const std::string& from, const std::string& to, const std::string& text) {
    iconv_t converter = iconv_open(to.c_str(), from.c_str());
    if (converter == iconv_t(-1)) ADD_FAILURE() << "iconv knows " << from << " or " << to << " not";
    if (converter == iconv_t(-1)) return std::nullopt;
    std::string in = text;
    std::string out(text.size() * 4 + 8, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (result == size_t(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// byte b of page from in page to as iconv has it, '?' when iconv has none,
// and how many became '?'.
struct Expected {
    std::string bytes;
    uint64_t lost = 0;
};
Expected IconvEachByte(const std::string& from, const std::string& to, const std::string& bytes) {
    Expected expected;
    for (char byte : bytes) {
        const std::optional<std::string> one = Iconv(from, to, std::string(1, byte));
        const bool single = one.has_value() && one->size() == 1;
        expected.bytes += single ? *one : "?";
        expected.lost += !single;
    }
    return expected;
}

std::string AllBytes() {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += char(byte);
    return bytes;
}

// Every non-ASCII byte at every offset within and across 16-byte blocks,
// among long runs of ASCII, so that the skipping of ASCII is held to the
// byte-by-byte result.
std::string HighBytesAmongAscii() {
    std::string bytes;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        bytes += std::string(size_t(byte % 37), 'a' + char(byte % 26));
        bytes += char(byte);
        if (byte % 3 == 0) bytes += char(0xFF - (byte & 0x7F));  // two in a row
    }
    return bytes + std::string(40, ' ');
}

class PagePairTest : public ::testing::TestWithParam<std::pair<uint32_t, uint32_t>> {
protected:
    void TearDown() override { ASSERT_TRUE(qk7::UseCodePages(qk7::kDefaultOemPage, qk7::kDefaultAnsiPage)); }

    // Converts text as one record of its length with oemToAnsi (else the
    // other way); the bytes and how many the thread counted as lost.
    static Expected Convert(const std::string& text, bool oemToAnsi) {
        qk7::FileSpec fileSpec;
        fileSpec.recordLength = uint32_t(text.size());
        qk7::FileDeclaration file(fileSpec, NoDriver);
        std::string record = text;
        const uint64_t before = qk7::UnconvertedBytes();
        EXPECT_EQ(oemToAnsi ? Vex$OEMTOANSIdesc(record.data(), file.block()->recordDescriptor)
                            : Vex$ANSITOOEMdesc(record.data(), file.block()->recordDescriptor),
                  0);
        return Expected{record, qk7::UnconvertedBytes() - before};
    }
};

TEST_P(PagePairTest, EveryByteConvertsAsIconvBothWays) {
    const auto [oem, ansi] = GetParam();
    ASSERT_TRUE(qk7::UseCodePages(oem, ansi));
    EXPECT_EQ(qk7::OemPage(), oem);
    EXPECT_EQ(qk7::AnsiPage(), ansi);
    for (const std::string& text : {AllBytes(), HighBytesAmongAscii()}) {
        for (bool oemToAnsi : {true, false}) {
            const std::string from = PageName(oemToAnsi ? oem : ansi);
            const std::string to = PageName(oemToAnsi ? ansi : oem);
            const Expected expected = IconvEachByte(from, to, text);
            const Expected converted = Convert(text, oemToAnsi);
            EXPECT_EQ(converted.bytes, expected.bytes) << from << " to " << to;
            EXPECT_EQ(converted.lost, expected.lost) << from << " to " << to;
        }
    }
}

// Records of every length up to a few 16-byte blocks, one or two non-ASCII
// bytes at every place among ASCII: the first and last bytes, a record
// shorter than a block, the bytes that a block ending the record overlaps.
TEST_P(PagePairTest, NonAsciiBytesAtEveryPlaceOfEveryLengthConvertAsAlone) {
    const auto [oem, ansi] = GetParam();
    ASSERT_TRUE(qk7::UseCodePages(oem, ansi));
    std::vector<Expected> alone;  // each byte by itself
    for (int byte = 0; byte < 256; ++byte)
        alone.push_back(IconvEachByte(PageName(oem), PageName(ansi), std::string(1, char(byte))));
    int high = 0x80;
    for (size_t length = 1; length <= 72; ++length) {
        for (size_t place = 0; place < length; ++place) {
            std::string text(length, 'a' + char(length % 26));
            text[place] = char(high);
            const size_t second = (place * 7 + 3) % length;  // sometimes the same place, or beside it
            text[second] = char(0xFF - (high & 0x7F));
            high = high == 0xFF ? 0x80 : high + 1;
            Expected expected;
            for (char byte : text) {
                expected.bytes += alone[uint8_t(byte)].bytes;
                expected.lost += alone[uint8_t(byte)].lost;
            }
            const Expected converted = Convert(text, true);
            ASSERT_EQ(converted.bytes, expected.bytes) << "length " << length << ", place " << place;
            ASSERT_EQ(converted.lost, expected.lost) << "length " << length << ", place " << place;
        }
    }
}

std::vector<std::pair<uint32_t, uint32_t>> AllPairs() {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t oem : qk7::SupportedOemPages())
        for (uint32_t ansi : qk7::SupportedAnsiPages()) pairs.emplace_back(oem, ansi);
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(SupportedPages, PagePairTest, ::testing::ValuesIn(AllPairs()),
                         [](const auto& info) {
                             return "Oem" + std::to_string(info.param.first) + "Ansi" +
                                    std::to_string(info.param.second);
                         });

class Utf8PageTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Utf8PageTest, EveryByteToUtf8AsIconvAndBack) {
    const uint32_t page = GetParam();
    const qk7::Utf8Page* converter = qk7::Utf8Page::For(page);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(qk7::Utf8Page::For(page), converter);  // built once
    for (const std::string& text : {AllBytes(), HighBytesAmongAscii()}) {
        std::string expectedUtf8;
        uint64_t expectedLost = 0;
        std::string expectedBack;  // the bytes again, '?' for those that have no character
        for (char byte : text) {
            const std::optional<std::string> one = Iconv(PageName(page), "UTF-8", std::string(1, byte));
            expectedUtf8 += one.value_or("?");
            expectedLost += !one.has_value();
            expectedBack += one.has_value() ? byte : '?';
        }
        std::string utf8 = "kept:";  // appended to, never replaced
        EXPECT_EQ(converter->ToUtf8(text, &utf8), expectedLost);
        EXPECT_EQ(utf8, "kept:" + expectedUtf8);
        std::string back;
        EXPECT_EQ(converter->FromUtf8(expectedUtf8, &back), 0u);
        EXPECT_EQ(back, expectedBack);
        // iconv's way back from each character gives the same bytes.
        const std::optional<std::string> iconvBack = Iconv("UTF-8", PageName(page), expectedUtf8);
        ASSERT_TRUE(iconvBack.has_value());
        EXPECT_EQ(back, *iconvBack);
    }
}

TEST_P(Utf8PageTest, CharactersThePageLacksAndBrokenUtf8BecomeMarksAndAreCounted) {
    const uint32_t page = GetParam();
    const qk7::Utf8Page* converter = qk7::Utf8Page::For(page);
    ASSERT_NE(converter, nullptr);
    // A Euro sign, a box line, sharp s, omega, Cyrillic ya, g-breve, o-double-acute, a CJK character, an emoji.
    for (const std::string character : {"\u20AC", "\u2500", "\u00DF", "\u03A9", "\u042F", "\u011F", "\u0151",
                                        "\u6F22", "\U0001F600"}) {
        const std::optional<std::string> iconv = Iconv("UTF-8", PageName(page), character);
        std::string out;
        const uint64_t lost = converter->FromUtf8("<" + character + ">", &out);
        EXPECT_EQ(out, "<" + iconv.value_or("?") + ">") << page << " " << character;
        EXPECT_EQ(lost, iconv.has_value() ? 0u : 1u) << page << " " << character;
    }
    // A cut sequence, a stray continuation byte, an overlong slash, a
    // surrogate, a byte that no UTF-8 has: each byte one mark.
    const std::pair<std::string, std::string> broken[] = {
        {"a\xC3", "a?"}, {"\x80z", "?z"}, {"\xC0\xAF", "??"}, {"\xED\xA0\x80", "???"}, {"\xF8!", "?!"},
        {"\xE2\x82", "??"}};
    for (const auto& [text, marked] : broken) {
        std::string out;
        EXPECT_EQ(converter->FromUtf8(text, &out), uint64_t(std::count(marked.begin(), marked.end(), '?')));
        EXPECT_EQ(out, marked);
    }
}

std::vector<uint32_t> AllPages() {
    std::vector<uint32_t> pages(qk7::SupportedOemPages().begin(), qk7::SupportedOemPages().end());
    pages.insert(pages.end(), qk7::SupportedAnsiPages().begin(), qk7::SupportedAnsiPages().end());
    return pages;
}

INSTANTIATE_TEST_SUITE_P(SupportedPages, Utf8PageTest, ::testing::ValuesIn(AllPages()),
                         [](const auto& info) { return "Cp" + std::to_string(info.param); });

TEST(Utf8Page, OnlySupportedPagesHaveAConverter) {
    for (uint32_t page : {0u, 858u, 1255u, 65001u}) EXPECT_EQ(qk7::Utf8Page::For(page), nullptr) << page;
}

}  // namespace
