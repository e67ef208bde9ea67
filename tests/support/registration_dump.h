// The registration record as text, the same on every platform: its 188 bytes
// in hex, 16 to a line, with the two addresses in it (the entry and the
// support lists, which differ with every load) shown as "..", then the
// counted lists those addresses lead to.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/driver_registration.h"

namespace testing_support {

inline std::string DumpRegistration(const DriverRegistration& record) {
    unsigned char bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    const auto isAddress = [](size_t at) {
        const size_t entry = offsetof(DriverRegistration, entry);
        const size_t lists = offsetof(DriverRegistration, supportLists);
        return (at >= entry && at < entry + 4) || (at >= lists && at < lists + 4);
    };
    std::string text;
    char hex[8];
    for (size_t at = 0; at < sizeof bytes; ++at) {
        if (at % 16 == 0) {
            std::snprintf(hex, sizeof hex, "%03zu:", at);
            text += hex;
        }
        if (isAddress(at)) {
            text += " ..";
        } else {
            std::snprintf(hex, sizeof hex, " %02X", bytes[at]);
            text += hex;
        }
        if (at % 16 == 15 || at + 1 == sizeof bytes) text += '\n';
    }
    const uint8_t* list = record.supportLists;
    for (const char* name : {"operations", "field types"}) {
        if (list == nullptr) break;
        text += name;
        for (uint8_t i = 1; i <= list[0]; ++i) {
            std::snprintf(hex, sizeof hex, " %02X", list[i]);
            text += hex;
        }
        text += '\n';
        list += 1 + list[0];
    }
    return text;
}

}  // namespace testing_support
