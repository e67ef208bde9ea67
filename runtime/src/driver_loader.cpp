// Loading a driver library and reading its registration record.
#include <dlfcn.h>

#include <cstring>

#include "qk7run/runtime.h"

namespace qk7 {

namespace {

std::string DlError(const char* fallback) {
    const char* text = dlerror();
    return text != nullptr ? text : fallback;
}

// The counted list at lists, or after skip lists. A record without lists
// supports nothing.
std::vector<uint8_t> CountedList(const uint8_t* lists, int skip) {
    if (lists == nullptr) return {};
    const uint8_t* p = lists;
    // Each list is a count byte followed by that many entries, so a step is 1 + count: with
    // 2,5,7,1,9 and skip 1, p moves 3 bytes to the 1 and the result is {9}.
    for (int i = 0; i < skip; ++i) p += 1 + p[0];
    return std::vector<uint8_t>(p + 1, p + 1 + p[0]);
}

}  // namespace

// The library is loaded with every symbol bound now (a driver that needs a
// host function we lack fails here, not in the middle of an operation) and
// its symbols kept to itself.
LoadedDriver::LoadedDriver(const std::string& path, const std::string& registrationSymbol,
                           const std::string& expectedName) {
    dlerror();
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        error_ = DlError("cannot load the driver library");
        return;
    }
    dlerror();
    const auto* record = static_cast<const DriverRegistration*>(dlsym(library_, registrationSymbol.c_str()));
    if (record == nullptr) {
        error_ = DlError("the driver library has no registration record") + " (" + registrationSymbol + ")";
        return;
    }
    const std::string name(record->driverName, strnlen(record->driverName, sizeof record->driverName));
    if (name != expectedName) {
        error_ = "the driver registers as \"" + name + "\", not \"" + expectedName + "\"";
        return;
    }
    record_ = record;
}

LoadedDriver::~LoadedDriver() {
    if (library_ != nullptr) dlclose(library_);
}

std::vector<uint8_t> SupportedOperations(const DriverRegistration& record) {
    return CountedList(record.supportLists, 0);
}

std::vector<uint8_t> SupportedTypes(const DriverRegistration& record) {
    return CountedList(record.supportLists, 1);
}

}  // namespace qk7
