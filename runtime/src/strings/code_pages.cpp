// OEM/ANSI conversion of a record's text fields through two 256-byte tables.
//
// The tables are built by the platform's converter (code_page_table.h), one
// byte at a time, for the pages the host's setting chooses when first needed
// (qk7::ConfiguredCodePages), and again when a host puts other pages in use.
// A byte whose character the other code page lacks (a box-drawing character
// on its way to ANSI, a byte the code page leaves undefined) becomes '?': a
// visible mark is better than a different letter. Such bytes are counted for
// the converting thread (qk7::UnconvertedBytes), once per call, so that a
// host can report the loss as iconv does.
// A set of tables never changes once published, and sets are never freed, so
// a conversion running while another set is published finishes with the set
// it started with: conversion is thread-safe.
//
// Records are mostly ASCII and, read from a file, blank-filled to their
// length: where a set maps every byte below 0x80 to itself (checked once, as
// the set is built), such bytes are skipped in blocks and only the others are
// looked up.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/detail.h"
#include "qk7run/code_pages.h"
#include "statements/record_descriptor.h"
#include "strings/code_page_table.h"
#include "qk7run/diagnostics.h"

namespace {

// One direction: table[b] is what byte b becomes, lost[b] whether it became
// '?' for want of a character.
struct Direction {
    uint8_t table[256];
    bool lost[256];
    bool asciiSame = false;  // every byte below 0x80 maps to itself, none lost
};

struct CodePageTables {
    Direction oemToAnsi;
    Direction ansiToOem;
    std::string oemName;    // as the platform's converter knows the pages
    std::string ansiName;
    uint32_t oemPage = 0;   // 0 for a page chosen by a name that is no "CP" number
    uint32_t ansiPage = 0;
};

thread_local uint64_t unconvertedBytes = 0;

std::mutex buildLock;
std::vector<std::unique_ptr<CodePageTables>> builtSets;  // guarded by buildLock; kept for the process
std::atomic<const CodePageTables*> current{nullptr};

std::string PageName(uint32_t page) { return "CP" + std::to_string(page); }

// The number of a "CP<digits>" name, else 0.
uint32_t PageNumberOfName(const std::string& name) {
    if (name.size() < 3 || name.size() > 7 || (name[0] != 'C' && name[0] != 'c') || (name[1] != 'P' && name[1] != 'p'))
        return 0;
    uint32_t number = 0;
    for (size_t i = 2; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + uint32_t(name[i] - '0');
    }
    return number;
}

bool BuildDirection(const std::string& from, const std::string& to, Direction* direction) {
    if (!qk7::os::BuildCodePageTable(from.c_str(), to.c_str(), direction->table, direction->lost)) return false;
    direction->asciiSame = true;
    for (int byte = 0; byte < 0x80; ++byte)
        direction->asciiSame = direction->asciiSame && direction->table[byte] == byte && !direction->lost[byte];
    return true;
}

// The set of two pages, built and kept the first time they are asked for;
// null when the platform lacks either page. Called with buildLock held.
const CodePageTables* Build(const std::string& oem, const std::string& ansi) {
    for (const auto& built : builtSets)
        if (built->oemName == oem && built->ansiName == ansi) return built.get();
    auto tables = std::make_unique<CodePageTables>();
    if (!BuildDirection(oem, ansi, &tables->oemToAnsi) || !BuildDirection(ansi, oem, &tables->ansiToOem))
        return nullptr;
    tables->oemName = oem;
    tables->ansiName = ansi;
    tables->oemPage = PageNumberOfName(oem);
    tables->ansiPage = PageNumberOfName(ansi);
    builtSets.push_back(std::move(tables));
    return builtSets.back().get();
}

const CodePageTables* Tables() {
    const CodePageTables* tables = current.load(std::memory_order_acquire);
    if (tables != nullptr) return tables;
    std::lock_guard<std::mutex> guard(buildLock);
    tables = current.load(std::memory_order_acquire);
    if (tables == nullptr) {
        // The configured pages, or the defaults when the platform lacks them.
        const qk7::CodePageChoice choice = qk7::ConfiguredCodePages();
        tables = Build(PageName(choice.oem), PageName(choice.ansi));
        if (tables == nullptr) tables = Build(PageName(qk7::kDefaultOemPage), PageName(qk7::kDefaultAnsiPage));
        current.store(tables, std::memory_order_release);
    }
    return tables;
}

// Where the first byte at or above 0x80 in [at, end) lies (end if none).
const uint8_t* SkipAscii(const uint8_t* at, const uint8_t* end) {
#if defined(__SSE2__)
    const uint8_t* const begin = at;
    // 128, then 64 bytes a test while all is ASCII (the blank tail of a
    // record), then 16 at a time to find the byte.
    auto load = [](const uint8_t* from, int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from) + k); };
    while (end - at >= 128) {
        const __m128i low = _mm_or_si128(_mm_or_si128(load(at, 0), load(at, 1)), _mm_or_si128(load(at, 2), load(at, 3)));
        const __m128i high = _mm_or_si128(_mm_or_si128(load(at, 4), load(at, 5)), _mm_or_si128(load(at, 6), load(at, 7)));
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) break;
        at += 128;
    }
    while (end - at >= 64) {
        const auto* block = reinterpret_cast<const __m128i*>(at);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                         _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        if (_mm_movemask_epi8(any) != 0) break;
        at += 64;
    }
    while (end - at >= 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
        if (high != 0) return at + __builtin_ctz(unsigned(high));
        at += 16;
    }
    if (at < end && end - begin >= 16) {
        // The last bytes, by the 16 that end the range (of the bytes before
        // at, already passed, the bits are shifted out).
        const unsigned high = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)))) >>
                              unsigned(16 - (end - at));
        return high != 0 ? at + __builtin_ctz(high) : end;
    }
#endif
    while (at < end && *at < 0x80) ++at;
    return at;
}

// Converts [at, end) in place (less than 4 GiB, a record's field); answers
// the bytes that became '?'.
uint32_t ConvertBytes(uint8_t* at, uint8_t* const end, const Direction& direction) {
    uint32_t lost = 0;
    if (!direction.asciiSame) {
        for (; at < end; ++at) {
            lost += direction.lost[*at];
            *at = direction.table[*at];
        }
        return lost;
    }
#if defined(__SSE2__)
    uint8_t* const begin = at;
    // 16 bytes a step, each byte at or above 0x80 converted where the mask
    // of the step points (the mask is taken before the step's bytes change):
    // a line holds a few such bytes among ASCII. A step of ASCII alone
    // starts a skip over what follows, in blocks when it is long (the
    // record's blank tail).
    while (end - at >= 16) {
        unsigned high = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
        if (high == 0) {
            at = end - at >= 144 ? const_cast<uint8_t*>(SkipAscii(at + 16, end)) : at + 16;
            continue;
        }
        do {
            uint8_t* const byte = at + __builtin_ctz(high);
            lost += direction.lost[*byte];
            *byte = direction.table[*byte];
            high &= high - 1;
        } while (high != 0);
        at += 16;
    }
    if (at < end && end - begin >= 16) {
        // The last bytes, by the 16 that end the range: the bits of the bytes
        // before at, converted already, are shifted out.
        unsigned high = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)))) >>
                        unsigned(16 - (end - at));
        for (; high != 0; high &= high - 1) {
            uint8_t* const byte = at + __builtin_ctz(high);
            lost += direction.lost[*byte];
            *byte = direction.table[*byte];
        }
        return lost;
    }
#endif
    for (at = const_cast<uint8_t*>(SkipAscii(at, end)); at < end;) {
        // A run of non-ASCII bytes (accented letters come alone or in pairs).
        do {
            lost += direction.lost[*at];
            *at = direction.table[*at];
            ++at;
        } while (at < end && *at >= 0x80);
        at = const_cast<uint8_t*>(SkipAscii(at, end));
    }
    return lost;
}

// Converts the text fields that the class descriptor names, each byte at most
// once: an overlay that starts at an earlier field's offset converts only what
// lies beyond the bytes converted so far. Fields (or parts) beyond the record
// itself, descriptor 0, are left alone.
// The runtime's own descriptor is read in place, not through the host's
// view of it (ClassDesc), which is the same walk with a call per field.
int32_t ConvertFields(char* record, const void* descriptor, const Direction& direction) {
    if (record == nullptr || descriptor == nullptr) return 0;
    const qk7::detail::RecordDescriptor& classDesc = qk7::detail::RecordDescriptor::Of(descriptor);
    const FieldDescriptor* whole = classDesc.At(0);
    if (whole == nullptr) return 0;
    const uint64_t recordSize = whole->elementSize;
    uint64_t converted = 0;  // end of the bytes converted so far
    uint32_t lost = 0;
    const uint32_t count = classDesc.Count();
    for (uint32_t i = 1; i <= count; ++i) {
        const FieldDescriptor* field = classDesc.At(i);
        if (field == nullptr || field->type != kFieldText) continue;
        uint64_t size = field->elementSize;
        for (uint8_t d = 0; d < field->dimensionCount && field->dimensions != nullptr; ++d) {
            size *= field->dimensions[d];
            if (size > recordSize) break;
        }
        uint64_t begin = field->offset;
        uint64_t end = begin + size;
        if (end > recordSize) end = recordSize;
        if (begin < converted) begin = converted;
        if (begin < end) {
            auto* bytes = reinterpret_cast<uint8_t*>(record);
            lost += ConvertBytes(bytes + begin, bytes + end, direction);
        }
        if (end > converted) converted = end;
    }
    if (lost != 0) unconvertedBytes += lost;  // the thread's count is touched once per record
    return 0;
}

}  // namespace

extern "C" {

// Both answer 0; the driver does not look at the result. Without usable code
// pages (the platform knows neither name) the record stays as it is.
int32_t Vex$OEMTOANSIdesc(char* record, const void* descriptor) {
    qk7::detail::Record("Vex$OEMTOANSIdesc");
    const CodePageTables* tables = Tables();
    return tables != nullptr ? ConvertFields(record, descriptor, tables->oemToAnsi) : 0;
}

int32_t Vex$ANSITOOEMdesc(char* record, const void* descriptor) {
    qk7::detail::Record("Vex$ANSITOOEMdesc");
    const CodePageTables* tables = Tables();
    return tables != nullptr ? ConvertFields(record, descriptor, tables->ansiToOem) : 0;
}

}  // extern "C"

namespace qk7 {

uint64_t UnconvertedBytes() { return unconvertedBytes; }

bool CannotConvert(bool fromOem, uint8_t byte) {
    const CodePageTables* tables = Tables();
    if (tables == nullptr) return false;  // without tables nothing is converted, so nothing is lost
    return fromOem ? tables->oemToAnsi.lost[byte] : tables->ansiToOem.lost[byte];
}

bool SetCodePages(const std::string& oem, const std::string& ansi) {
    std::lock_guard<std::mutex> guard(buildLock);
    const CodePageTables* tables = Build(oem, ansi);
    if (tables == nullptr) return false;  // the tables in use stay
    current.store(tables, std::memory_order_release);
    return true;
}

bool UseCodePages(uint32_t oemPage, uint32_t ansiPage) {
    if (!IsSupportedOemPage(oemPage) || !IsSupportedAnsiPage(ansiPage)) return false;
    return SetCodePages(PageName(oemPage), PageName(ansiPage));
}

uint32_t OemPage() {
    const CodePageTables* tables = Tables();
    return tables != nullptr ? tables->oemPage : 0;
}

uint32_t AnsiPage() {
    const CodePageTables* tables = Tables();
    return tables != nullptr ? tables->ansiPage : 0;
}

}  // namespace qk7
