// SETPROP on the file, a field or a key-table entry.
#include <cstdlib>
#include <cstring>

#include "host/host_api.h"
#include "props/property_table.h"
#include "props/sources.h"

namespace {

constexpr int32_t kName = 29462;  // PROP_NAME, the one writable field property

// setByProperty bits: the text no longer follows the FileBlock.
constexpr uint32_t kNameSet = 0x1;
constexpr uint32_t kOwnerSet = 0x2;
constexpr uint32_t kDriverStringSet = 0x4;

struct WritableProperty {
    int32_t number;
    const char* name;
    ErrorCode (*write)(AsciiFile& file, const char* value, int32_t length);
};

// The written value's number; the value is the dispatcher's zero-terminated
// copy, so it is read in place rather than through a second copy that could
// fail and turn the number into 0.
long ValueNumber(const char* value) { return value != nullptr ? std::atol(value) : 0; }

// The copy is made before the old text is released: without memory the text
// stays as it was and the write answers 8 instead of leaving a null behind.
// slot is the address of a text member of a packed block, so it is read and
// written with memcpy rather than through a pointer that assumes alignment.
[[nodiscard]] ErrorCode ReplaceText(void* slot, const char* value, int32_t length) {
    char* copy = _drv_MakeCSTRING(value != nullptr ? value : "", value != nullptr ? length : 0);
    if (copy == nullptr) return kErrNoMemory;
    char* old = nullptr;
    std::memcpy(&old, slot, sizeof old);
    _free(old);
    std::memcpy(slot, &copy, sizeof copy);
    return kOk;
}

[[nodiscard]] ErrorCode ReplaceFileText(AsciiFile& file, void* slot, uint32_t setBit, const char* value,
                                        int32_t length) {
    ErrorCode error = ReplaceText(slot, value, length);
    if (error == kOk) file.setByProperty |= setBit;
    return error;
}

ErrorCode SetTraceFile(AsciiFile& file, const char* value, int32_t length) {
    if (value == nullptr || length == 0 || value[0] == 0) {
        file.traceOn = 0;
        _free(file.traceFileName);
        file.traceFileName = nullptr;
        return kOk;
    }
    // Copied first, so that tracing is never switched on without a file name.
    char* name = _drv_MakeCSTRING(value, length);
    if (name == nullptr) return kErrNoMemory;
    file.traceOn = 1;
    if (file.traceHandle != 0) {
        // The old log is left behind whatever its close answers.
        (void)__OsCloseFile(file.traceHandle);
        file.traceHandle = 0;
    }
    _free(file.traceFileName);
    file.traceFileName = name;
    return kOk;
}

// 0 clears the level toggle; any other value flips it and sets the level,
// clamped to 1..100, counted downwards from 100.
ErrorCode SetLevel(AsciiFile& file, const char* value, int32_t) {
    long level = ValueNumber(value);
    if (level == 0) {
        file.stateFlags &= ~kStateLevelToggle;
        return kOk;
    }
    file.stateFlags ^= kStateLevelToggle;
    if (level < 1) level = 1;
    if (level > 100) level = 100;
    file.propertyLevel = uint16_t(101 - level);
    return kOk;
}

void SetAttribute(AsciiFile& file, uint8_t mask, const char* value) {
    file.attributes = ValueNumber(value) != 0 ? uint8_t(file.attributes | mask) : uint8_t(file.attributes & ~mask);
}

const WritableProperty kWritableProperties[] = {
    {29441, "PROP_LOGOUT_NUMBER", [](AsciiFile&, const char*, int32_t) { return kErrNotSupported; }},
    {29442, "PROP_TRACE_LINE",
     [](AsciiFile& f, const char* v, int32_t n) {
         AppendTraceLine(f, v, n);
         return kOk;
     }},
    {29443, "PROP_TRACE_FILE", SetTraceFile},
    {29481, "PROP_TRACE_DETAILS",
     [](AsciiFile& f, const char* v, int32_t) {
         f.traceDetails = uint8_t(ValueNumber(v));
         return kOk;
     }},
    {29446, "PROP_LEVEL", SetLevel},
    {29462, "PROP_NAME",
     [](AsciiFile& f, const char* v, int32_t n) { return ReplaceFileText(f, &f.fileName, kNameSet, v, n); }},
    {29461, "PROP_OWNER",
     [](AsciiFile& f, const char* v, int32_t n) { return ReplaceFileText(f, &f.ownerName, kOwnerSet, v, n); }},
    {29460, "PROP_DRIVER_STRING",
     [](AsciiFile& f, const char* v, int32_t n) {
         return ReplaceFileText(f, &f.driverString, kDriverStringSet, v, n);
     }},
    {29459, "PROP_ATTRIBUTE0",
     [](AsciiFile& f, const char* v, int32_t) {
         SetAttribute(f, kAttrib0, v);
         return kOk;
     }},
    {29464, "PROP_OEM",
     [](AsciiFile& f, const char* v, int32_t) {
         SetAttribute(f, kAttribOem, v);
         return kOk;
     }},
};

}  // namespace

ErrorCode WriteProperty(AsciiFile& file, const char* number, int32_t index, const char* value, int32_t length) {
    const int32_t property = number != nullptr ? std::atoi(number) : 0;
    if (length < 0) length = 0;
    if (index < 0) {
        WriteEntryProperty(file, property, 0u - uint32_t(index), value, length);
        return kOk;
    }
    if (index > 0) {
        if (property == kName && uint32_t(index) <= file.fieldCount && file.fieldMap != nullptr)
            return ReplaceText(&file.fieldMap[index - 1].name, value, length);
        return kOk;
    }
    const WritableProperty* row = FindProperty(kWritableProperties, property);
    return row != nullptr ? row->write(file, value, length) : kOk;
}
