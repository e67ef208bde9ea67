// OEM/ANSI conversion of a record's text fields through two 256-byte tables.
//
// The tables are built by the platform's converter (code_page_table.h), one
// byte at a time, when first needed and again by qk7::SetCodePages. A byte whose character the other code page lacks
// (a box-drawing character on its way to ANSI, a byte the code page leaves
// undefined) becomes '?': a visible mark is better than a different letter.
// Each such byte is counted for the converting thread (qk7::UnconvertedBytes),
// so that a host can report the loss as iconv does.
// A set of tables never changes once published, and sets are never freed, so
// a conversion running while SetCodePages publishes a new set finishes with
// the set it started with: conversion is thread-safe.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "strings/code_page_table.h"
#include "core/detail.h"
#include "qk7run/diagnostics.h"

namespace {

struct CodePageTables {
    uint8_t oemToAnsi[256];
    uint8_t ansiToOem[256];
    bool oemToAnsiLost[256];  // the byte had no character on the other side and became '?'
    bool ansiToOemLost[256];
};

thread_local uint64_t unconvertedBytes = 0;

std::mutex buildLock;
std::vector<std::unique_ptr<CodePageTables>> builtSets;  // guarded by buildLock; kept for the process
std::atomic<const CodePageTables*> current{nullptr};

const CodePageTables* Build(const std::string& oem, const std::string& ansi) {
    auto tables = std::make_unique<CodePageTables>();
    if (!qk7::os::BuildCodePageTable(oem.c_str(), ansi.c_str(), tables->oemToAnsi, tables->oemToAnsiLost) ||
        !qk7::os::BuildCodePageTable(ansi.c_str(), oem.c_str(), tables->ansiToOem, tables->ansiToOemLost))
        return nullptr;
    builtSets.push_back(std::move(tables));
    return builtSets.back().get();
}

const CodePageTables* Tables() {
    const CodePageTables* tables = current.load(std::memory_order_acquire);
    if (tables != nullptr) return tables;
    std::lock_guard<std::mutex> guard(buildLock);
    tables = current.load(std::memory_order_acquire);
    if (tables == nullptr) {
        tables = Build("CP437", "CP1252");
        current.store(tables, std::memory_order_release);
    }
    return tables;
}

// Converts the text fields that the class descriptor names, each byte at most
// once: an overlay that starts at an earlier field's offset converts only what
// lies beyond the bytes converted so far. Fields (or parts) beyond the record
// itself, descriptor 0, are left alone.
int32_t ConvertFields(char* record, const void* descriptor, const uint8_t (&table)[256], const bool (&lost)[256]) {
    if (record == nullptr || descriptor == nullptr) return 0;
    ClassDesc classDesc(descriptor, 0);
    if (classDesc.operator->() == nullptr) return 0;
    const FieldDescriptor* whole = classDesc->FieldDesc(0);
    if (whole == nullptr) return 0;
    const uint64_t recordSize = whole->elementSize;
    uint64_t converted = 0;  // end of the bytes converted so far
    const uint32_t count = classDesc->NFields();
    for (uint32_t i = 1; i <= count; ++i) {
        const FieldDescriptor* field = classDesc->FieldDesc(i);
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
        for (uint64_t at = begin; at < end; ++at) {
            auto& byte = reinterpret_cast<uint8_t&>(record[at]);
            unconvertedBytes += lost[byte];
            byte = table[byte];
        }
        if (end > converted) converted = end;
    }
    return 0;
}

}  // namespace

extern "C" {

// Both answer 0; the driver does not look at the result. Without usable code
// pages (the platform knows neither name) the record stays as it is.
int32_t Vex$OEMTOANSIdesc(char* record, const void* descriptor) {
    qk7::detail::Record("Vex$OEMTOANSIdesc");
    const CodePageTables* tables = Tables();
    return tables != nullptr ? ConvertFields(record, descriptor, tables->oemToAnsi, tables->oemToAnsiLost) : 0;
}

int32_t Vex$ANSITOOEMdesc(char* record, const void* descriptor) {
    qk7::detail::Record("Vex$ANSITOOEMdesc");
    const CodePageTables* tables = Tables();
    return tables != nullptr ? ConvertFields(record, descriptor, tables->ansiToOem, tables->ansiToOemLost) : 0;
}

}  // extern "C"

namespace qk7 {

uint64_t UnconvertedBytes() { return unconvertedBytes; }

bool CannotConvert(bool fromOem, uint8_t byte) {
    const CodePageTables* tables = Tables();
    if (tables == nullptr) return false;  // without tables nothing is converted, so nothing is lost
    return fromOem ? tables->oemToAnsiLost[byte] : tables->ansiToOemLost[byte];
}

bool SetCodePages(const std::string& oem, const std::string& ansi) {
    std::lock_guard<std::mutex> guard(buildLock);
    const CodePageTables* tables = Build(oem, ansi);
    if (tables == nullptr) return false;  // the tables in use stay
    current.store(tables, std::memory_order_release);
    return true;
}

}  // namespace qk7
