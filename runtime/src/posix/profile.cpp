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
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/detail.h"

namespace {

struct Lookup {
    const char* section;
    const char* key;
    bool found = false;
    std::string value;
};

// The parser reads lines into a buffer of a fixed size and would cut a longer
// value (a trace file path of 260 characters, say) without a word. The reader
// below hands it such a line as its key part and a marker; the value itself is
// kept aside and put back when the entry arrives.
constexpr char kLongValueMark = '\x01';

struct ProfileText {
    std::string text;
    size_t next = 0;
    std::vector<std::string> longValues;
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// fgets over the whole profile text, one line at a time.
char* ReadLine(char* buffer, int size, void* stream) {
    auto& profile = *static_cast<ProfileText*>(stream);
    if (profile.next >= profile.text.size() || size < 2) return nullptr;
    size_t end = profile.text.find('\n', profile.next);
    end = end == std::string::npos ? profile.text.size() : end + 1;
    std::string line = profile.text.substr(profile.next, end - profile.next);
    profile.next = end;
    if (line.size() > size_t(size) - 1) {
        const size_t equals = line.find_first_of("=:");
        const std::string mark = std::string(1, kLongValueMark) + std::to_string(profile.longValues.size()) + "\n";
        if (equals != std::string::npos && equals + 1 + mark.size() <= size_t(size) - 1) {
            profile.longValues.push_back(Trimmed(line.substr(equals + 1)));
            line = line.substr(0, equals + 1) + mark;
        } else {
            line.resize(size_t(size) - 1);  // a key too long for any value: left to the parser
        }
    }
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = 0;
    return buffer;
}

struct Parse {
    Lookup* lookup;
    const ProfileText* profile;
};

// Section and key names compare without regard to case; the first occurrence
// of a key in its section wins, as it does in the Windows call.
int OnEntry(void* user, const char* section, const char* name, const char* value) {
    auto& parse = *static_cast<Parse*>(user);
    Lookup& lookup = *parse.lookup;
    if (!lookup.found && strcasecmp(section, lookup.section) == 0 && strcasecmp(name, lookup.key) == 0) {
        lookup.found = true;
        lookup.value = value != nullptr ? value : "";
        if (!lookup.value.empty() && lookup.value[0] == kLongValueMark) {
            const size_t index = std::strtoul(lookup.value.c_str() + 1, nullptr, 10);
            lookup.value = index < parse.profile->longValues.size() ? parse.profile->longValues[index] : "";
        }
    }
    return 1;
}

bool ReadProfile(const char* section, const char* key, std::string& value) {
    const char* path = std::getenv("QK_PROFILE");
    if (path == nullptr || *path == 0 || section == nullptr || key == nullptr) return false;
    Lookup lookup{section, key, false, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;  // an unreadable file simply has no keys
    ProfileText profile;
    profile.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Parse parse{&lookup, &profile};
    // A syntax error further down does not matter once the key was seen: the
    // parse result is not needed.
    (void)ini_parse_stream(&ReadLine, &profile, OnEntry, &parse);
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

namespace qk7::detail {

bool ReadProfileEntry(const char* section, const char* key, std::string* value) {
    return ReadProfile(section, key, *value);
}

}  // namespace qk7::detail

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
