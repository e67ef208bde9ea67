// The numbered properties of a file, its record's fields, its keys and the
// entries of its key table, read and written as text.
//
// The property number arrives as decimal text and is read with atoi: text
// that is not a number gives 0, which no property uses. Every answer is a
// text that points into memory that outlives the call's push: the block's own
// strings, a field map or key-table entry, constant texts, or the calling
// thread's number buffer (which the next numeric answer overwrites).
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/driver_registration.h"
#include "host/host_errors.h"
#include "host/host_types.h"

// A property's answer: empty (null, 0) until a property fills it in.
struct PropertyAnswer {
    const char* text = nullptr;
    int32_t length = 0;
};

// GETPROP: index < 0 reaches the key-table entries, 29512/29513 ask the
// record's support lists, index > 0 (and 31935 with index 0) a field or key,
// index 0 the file. error is the call's error so far: every property keeps it
// except the current key (29440, which clears it) and the file size (29511,
// which answers the size operation's error). Answers the call's error after.
[[nodiscard]] ErrorCode ReadProperty(AsciiFile& file, const char* number, int32_t index,
                                     const DriverRegistration& record, ErrorCode error,
                                     PropertyAnswer& answer);

// GETPROP_KEY: component is the 1-based component number. Always 0.
[[nodiscard]] ErrorCode ReadKeyProperty(const Drv_KCB* key, const char* number, int32_t component,
                                        PropertyAnswer& answer);

// SETPROP for every number but the remote registration (29510). value is a
// zero-terminated copy of the length bytes the program wrote.
[[nodiscard]] ErrorCode WriteProperty(AsciiFile& file, const char* number, int32_t index,
                                      const char* value, int32_t length);

// SETPROP_KEY: keys have no writable properties; answers 0 and changes nothing.
[[nodiscard]] ErrorCode WriteKeyProperty(const Drv_KCB* key, const char* number, int32_t component,
                                         const char* value, int32_t length);
