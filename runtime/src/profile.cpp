// The Windows profile calls, over an INI file named by the environment
// variable QK_PROFILE. Without the variable or the file every key is missing
// and the callers' defaults hold. The file is parsed on every call: the driver
// reads the profile a few times per attach, never per operation, and a fresh
// read means an edited profile reaches the next attach.
#include <ini.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "detail.h"

namespace {

struct Lookup {
    const char* section;
    const char* key;
    bool found = false;
    std::string value;
};

// Section and key names compare without regard to case; the first occurrence
// of a key in its section wins, as it does in the Windows call.
int OnEntry(void* user, const char* section, const char* name, const char* value) {
    auto& lookup = *static_cast<Lookup*>(user);
    if (!lookup.found && strcasecmp(section, lookup.section) == 0 && strcasecmp(name, lookup.key) == 0) {
        lookup.found = true;
        lookup.value = value != nullptr ? value : "";
    }
    return 1;
}

bool ReadProfile(const char* section, const char* key, std::string& value) {
    const char* path = std::getenv("QK_PROFILE");
    if (path == nullptr || *path == 0 || section == nullptr || key == nullptr) return false;
    Lookup lookup{section, key, false, {}};
    // A syntax error further down does not matter once the key was seen, and
    // an unreadable file simply has no keys: the parse result is not needed.
    (void)ini_parse(path, OnEntry, &lookup);
    if (!lookup.found) return false;
    value = std::move(lookup.value);
    return true;
}

// Leading blanks, an optional sign, then decimal digits up to the first other
// character. No digit at all: not a number. Values beyond 32 bits saturate.
bool ParseInteger(const std::string& text, int32_t& number) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    number = int32_t(value);
    return true;
}

}  // namespace

extern "C" {

int32_t GetProfileIntA(const char* section, const char* key, int32_t fallback) {
    qk7::detail::Record("GetProfileIntA");
    std::string value;
    int32_t number = 0;
    if (!ReadProfile(section, key, value) || !ParseInteger(value, number)) return fallback;
    return number;
}

// A present key with an empty value answers the empty text, not the fallback;
// a null fallback counts as the empty text.
uint32_t GetProfileStringA(const char* section, const char* key, const char* fallback, char* buffer,
                           uint32_t size) {
    qk7::detail::Record("GetProfileStringA");
    if (buffer == nullptr || size == 0) return 0;
    std::string value;
    const char* text = ReadProfile(section, key, value) ? value.c_str() : (fallback != nullptr ? fallback : "");
    size_t length = std::strlen(text);
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    return uint32_t(length);
}

}  // extern "C"
