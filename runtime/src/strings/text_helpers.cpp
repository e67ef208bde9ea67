// The driver helpers that turn host texts into the driver's own texts, and
// name the host's field types.
#include <cstdio>
#include <cstring>

#include "core/detail.h"
#include "core/heap.h"
#include "host/host_api.h"
#include "strings/string_stack.h"

namespace {

char* CopyText(const char* text, uint32_t length) {
    if (length == 0xFFFFFFFFu) return nullptr;  // no room for the zero: size_t is 32 bits here
    auto* copy = static_cast<char*>(qk7::detail::Allocate(size_t(length) + 1));
    if (copy == nullptr) return nullptr;
    if (length > 0) std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

}  // namespace

extern "C" {

// Length -1 copies up to the zero byte, -2 the count in the first byte, any
// other length that many bytes (embedded zeros included). A null text, and a
// negative length of no known meaning, give a copy of the empty text.
char* _drv_MakeCSTRING(const char* text, int32_t length) {
    qk7::detail::Record("_drv_MakeCSTRING");
    const uint32_t count = qk7::detail::HostTextLength(text, length);
    return CopyText(text, count);
}

// Capitals of the ASCII letters only, whatever the C locale says, so that a
// driver's keyword comparisons do not change with the user's settings.
char* _drv_Strup(const char* text) {
    qk7::detail::Record("_drv_Strup");
    if (text == nullptr) text = "";
    char* copy = CopyText(text, uint32_t(std::strlen(text)));
    if (copy == nullptr) return nullptr;
    for (char* c = copy; *c != 0; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    }
    return copy;
}

// The runtime's type codes. Codes without a name answer "TYPE<code>" in
// decimal; every answer is a constant text that lives as long as the process.
const char* _drv_GetTypeName(uint8_t type) {
    qk7::detail::Record("_drv_GetTypeName");
    struct Names {
        char text[256][12];
        Names() {
            for (int code = 0; code < 256; ++code) std::snprintf(text[code], sizeof text[code], "TYPE%d", code);
            const struct { uint8_t code; const char* name; } known[] = {
                {0x01, "BYTE"},    {0x02, "SHORT"},   {0x03, "USHORT"}, {0x04, "DATE"},
                {0x05, "TIME"},    {0x06, "LONG"},    {0x07, "ULONG"},  {0x08, "SREAL"},
                {0x09, "REAL"},    {0x0A, "DECIMAL"}, {0x12, "STRING"}, {0x13, "CSTRING"},
                {0x16, "GROUP"},
            };
            for (const auto& k : known) std::snprintf(text[k.code], sizeof text[k.code], "%s", k.name);
        }
    };
    static const Names names;  // built once, thread-safe
    return names.text[type];
}

}  // extern "C"
