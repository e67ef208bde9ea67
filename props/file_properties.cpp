// Properties of the file itself (index 0).
#include <cstdio>

#include "file/file_size.h"
#include "host/host_api.h"
#include "props/answer.h"
#include "props/property_table.h"
#include "props/sources.h"

namespace {

// A row receives the whole query rather than just the answer, so that it can also replace the
// call's error; a row that leaves query.error alone passes the earlier error on.
struct FileProperty {
    int32_t number;
    const char* name;
    void (*answer)(FileQuery& query);
};

// The registration record's first four capability bytes as a little-endian word.
bool CapabilityBit(const DriverRegistration& record, int bit) {
    const uint8_t* bytes = record.capabilityBytes;
    // Built with shifts, so the result does not depend on the machine's byte order or on
    // alignment. Bit 22 is bit 6 of bytes[2], and bit 24 is bit 0 of bytes[3].
    uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24;
    return (word >> bit & 1u) != 0;
}

bool StateBit(const AsciiFile& file, uint32_t mask) { return (file.stateFlags & mask) != 0; }
bool AttributeBit(const AsciiFile& file, uint8_t mask) { return (file.attributes & mask) != 0; }

// The level state selects altKey here just as it selects altKeyNumber for 29447, so the two
// answers agree. The error is cleared even when there is no key, and the answer then stays empty.
void AnswerCurrentKey(FileQuery& q) {
    const Drv_KCB* key = StateBit(q.file, kStateLevel) ? q.file.altKey : q.file.currentKey;
    q.error = kOk;
    if (key != nullptr) AnswerAddress(q.answer, key->keyBlock);
}

// The size operation's error becomes the call's; the size is answered either
// way (the kept length when a refresh fails), for the host to judge by the
// error. Unsigned, as every length is: a file past 2 GiB has no negative size.
void AnswerFileSize(FileQuery& q) {
    q.file.hostFlags |= kHostClearErrorOnSuccess;
    uint32_t size = q.file.fileLength;
    q.error = FileSize(q.file, &size);
    AnswerUnsigned(q.answer, size);
}

// The record buffer, the record length and the record descriptor, joined by colons.
void AnswerRecordInfo(FileQuery& q) {
    // The longest piece, ":-2147483648", takes 12 characters and a terminator, so snprintf never
    // cuts and n is the exact count to append.
    char number[16];
    DynStr info;
    int n = std::snprintf(number, sizeof number, "%d", int(AddressValue(q.file.recordBuffer)));
    info.Append(number, uint32_t(n));
    n = std::snprintf(number, sizeof number, ":%u", unsigned(q.file.recordLength));
    info.Append(number, uint32_t(n));
    // Without a file block the descriptor counts as address 0 and its part is still written, so
    // the text keeps three parts: a buffer at 4096 with length 80 then gives "4096:80:0".
    const void* descriptor = q.file.fileBlock != nullptr ? q.file.fileBlock->recordDescriptor : nullptr;
    n = std::snprintf(number, sizeof number, ":%d", int(AddressValue(descriptor)));
    info.Append(number, uint32_t(n));
    // info is destroyed on return, so its text must be copied into the thread's number buffer;
    // pointing the answer at it would leave a dangling pointer. At most 34 characters are needed,
    // well within the buffer's 100.
    AnswerCopy(q.answer, info, info.length());
}

// FindProperty takes the first row that matches, so row order is free but each number may appear
// only once: a second row with the same number would never be reached.
const FileProperty kFileProperties[] = {
    {29440, "PROP_CURRENT_KEY", AnswerCurrentKey},
    {29441, "PROP_LOGOUT_NUMBER",
     [](FileQuery& q) { AnswerSigned(q.answer, Vex$getLogoutNumber(q.file.fileBlock)); }},
    {29443, "PROP_TRACE_FILE",
     [](FileQuery& q) {
         // While tracing is off the answer stays empty, even if a file name is still held.
         if (q.file.traceOn != 0) AnswerText(q.answer, q.file.traceFileName);
     }},
    {29444, "PROP_WATCHED", [](FileQuery& q) { AnswerFlag(q.answer, StateBit(q.file, kStateWatch)); }},
    {29445, "PROP_HELD", [](FileQuery& q) { AnswerFlag(q.answer, StateBit(q.file, kStateHold)); }},
    {29446, "PROP_LEVEL", [](FileQuery& q) { AnswerFlag(q.answer, StateBit(q.file, kStateLevel)); }},
    {29447, "PROP_ALT_KEY_NUMBER",
     [](FileQuery& q) { AnswerSigned(q.answer, StateBit(q.file, kStateLevel) ? q.file.altKeyNumber : 0); }},
    {29453, "PROP_DRIVER_NAME", [](FileQuery& q) { AnswerText(q.answer, q.record.driverName); }},
    {29454, "PROP_CAPABILITY_24", [](FileQuery& q) { AnswerFlag(q.answer, CapabilityBit(q.record, 24)); }},
    {29455, "PROP_KEY_COUNT", [](FileQuery& q) { AnswerSigned(q.answer, int32_t(q.file.keyCount)); }},
    {29456, "PROP_FLAGGED_ENTRIES",
     [](FileQuery& q) { AnswerSigned(q.answer, int32_t(FlaggedEntryCount(q.file))); }},
    {29457, "PROP_ENTRY_COUNT",
     [](FileQuery& q) { AnswerSigned(q.answer, int32_t(q.file.keyTableCount - FlaggedEntryCount(q.file))); }},
    {29458, "PROP_FIELD_COUNT", [](FileQuery& q) { AnswerSigned(q.answer, int32_t(q.file.fieldCount)); }},
    {29459, "PROP_ATTRIBUTE0", [](FileQuery& q) { AnswerFlag(q.answer, AttributeBit(q.file, kAttrib0)); }},
    {29460, "PROP_DRIVER_STRING", [](FileQuery& q) { AnswerText(q.answer, q.file.driverString); }},
    {29461, "PROP_OWNER", [](FileQuery& q) { AnswerText(q.answer, q.file.ownerName); }},
    {29462, "PROP_NAME", [](FileQuery& q) { AnswerText(q.answer, q.file.fileName); }},
    {29463, "PROP_LABEL", [](FileQuery& q) { AnswerText(q.answer, q.file.hostString); }},
    {29464, "PROP_OEM", [](FileQuery& q) { AnswerFlag(q.answer, AttributeBit(q.file, kAttribOem)); }},
    {29465, "PROP_ATTRIBUTE2", [](FileQuery& q) { AnswerFlag(q.answer, AttributeBit(q.file, kAttrib2)); }},
    {29481, "PROP_TRACE_DETAILS", [](FileQuery& q) { AnswerFlag(q.answer, q.file.traceDetails != 0); }},
    {29508, "PROP_CAPABILITY_22", [](FileQuery& q) { AnswerFlag(q.answer, CapabilityBit(q.record, 22)); }},
    {29510, "PROP_REMOTE", [](FileQuery& q) { AnswerText(q.answer, q.file.remoteName); }},
    {29511, "PROP_FILE_SIZE", AnswerFileSize},
    {29515, "PROP_RECORD_INFO", AnswerRecordInfo},
    {31893, "PROP_PER_THREAD",
     [](FileQuery& q) { AnswerFlag(q.answer, AttributeBit(q.file, kAttribPerThread)); }},
    {31942, "PROP_CREATE", [](FileQuery& q) { AnswerFlag(q.answer, AttributeBit(q.file, kAttribCreate)); }},
};

}  // namespace

// A number without a row leaves both the answer and query.error as the caller set them.
void ReadFileProperty(FileQuery& query, int32_t number) {
    if (const FileProperty* row = FindProperty(kFileProperties, number)) row->answer(query);
}
