// Properties of the key-table entries (negative indexes: -1 is the first entry
// that is not skipped).
#include "host/host_api.h"
#include "props/answer.h"
#include "props/property_table.h"
#include "props/sources.h"

namespace {

// Both value numbers reach the same bytes of an entry: they share AnswerValue for reads, and
// WriteEntryProperty lets only these two through.
constexpr int32_t kValue = 31935;   // PROP_VALUE
constexpr int32_t kValue2 = 31744;  // PROP_VALUE2

struct EntryProperty {
    int32_t number;
    const char* name;
    void (*answer)(const KeyTableEntry& entry, PropertyAnswer& answer);
};

// The length is the whole dataSize rather than a strlen, so any blanks that pad the stored value
// are part of the answer.
void AnswerValue(const KeyTableEntry& entry, PropertyAnswer& answer) {
    AnswerBytes(answer, entry.data, int32_t(entry.dataSize));
}

const EntryProperty kEntryProperties[] = {
    {29463, "PROP_LABEL", [](const KeyTableEntry& e, PropertyAnswer& a) { AnswerText(a, e.label); }},
    {29462, "PROP_NAME", [](const KeyTableEntry& e, PropertyAnswer& a) { AnswerText(a, e.name); }},
    {29473, "PROP_ENTRY_FLAG1",
     [](const KeyTableEntry& e, PropertyAnswer& a) { AnswerFlag(a, (e.flags & kEntryFlag1) != 0); }},
    {31929, "PROP_SIZE",
     [](const KeyTableEntry& e, PropertyAnswer& a) { AnswerSigned(a, int32_t(e.dataSize)); }},
    {kValue, "PROP_VALUE", AnswerValue},
    {kValue2, "PROP_VALUE2", AnswerValue},
};

bool Skipped(const KeyTableEntry& entry) { return (entry.flags & kEntrySkipped) != 0; }

}  // namespace

// Skipped entries do not use up n: when entries 0 and 2 of four are skipped, n = 2 passes entry 1
// (n drops to 1) and returns entry 3. The early test for 0 matters because --n would wrap it to
// 4294967295.
KeyTableEntry* UnflaggedEntry(const AsciiFile& file, uint32_t n) {
    if (file.keyTable == nullptr || n == 0) return nullptr;
    for (uint32_t i = 0; i < file.keyTableCount; ++i) {
        // The order of the two tests counts: --n runs only for an entry that is not skipped.
        if (!Skipped(file.keyTable[i]) && --n == 0) return &file.keyTable[i];
    }
    return nullptr;
}

uint32_t FlaggedEntryCount(const AsciiFile& file) {
    if (file.keyTable == nullptr) return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < file.keyTableCount; ++i) count += Skipped(file.keyTable[i]) ? 1 : 0;
    return count;
}

void ReadEntryProperty(const AsciiFile& file, int32_t number, uint32_t n, PropertyAnswer& answer) {
    const KeyTableEntry* entry = UnflaggedEntry(file, n);
    if (entry == nullptr) return;
    if (const EntryProperty* row = FindProperty(kEntryProperties, number)) row->answer(*entry, answer);
}

void WriteEntryProperty(const AsciiFile& file, int32_t number, uint32_t n, const char* value,
                        int32_t length) {
    // Other numbers are ignored here, so the label, name, flag and size of an entry are read-only.
    if (number != kValue && number != kValue2) return;
    KeyTableEntry* entry = UnflaggedEntry(file, n);
    // An entry without a data area has nowhere to pop the text to, so nothing is pushed either.
    if (entry == nullptr || entry->data == nullptr) return;
    // Through the string stack, so the host's rules for storing a text into a
    // fixed-size area (cut to size, blank padded) apply.
    Vex$PushString(value, length);
    Vex$PopString(entry->data, entry->dataSize);
}
