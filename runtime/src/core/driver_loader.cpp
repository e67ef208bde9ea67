// Loading a driver library and reading its registration record.
#include <cstring>

#include "core/library_loading.h"
#include "qk7run/runtime.h"

namespace qk7 {

namespace {

// The counted list at lists, or after skip lists. A record without lists
// supports nothing.
std::vector<uint8_t> CountedList(const uint8_t* lists, int skip) {
    if (lists == nullptr) return {};
    const uint8_t* p = lists;
    // Each list is a count byte followed by that many entries, so a step is one more than the
    // count. With bytes 2, 5, 6, 1, 9 and skip 1, p moves 3 bytes to the second count and the
    // result is {9}.
    for (int i = 0; i < skip; ++i) p += 1 + p[0];
    return std::vector<uint8_t>(p + 1, p + 1 + p[0]);
}

}  // namespace

LoadedDriver::LoadedDriver(const std::string& path, const std::string& registrationSymbol,
                           const std::string& expectedName) {
    library_ = os::OpenLibrary(path, &error_);
    if (library_ == nullptr) return;
    const auto* record = static_cast<const DriverRegistration*>(os::LibrarySymbol(library_, registrationSymbol, &error_));
    if (record == nullptr) return;
    // A name that fills the whole field has no terminating zero, so the length is bounded by the
    // field's size.
    const std::string name(record->driverName, strnlen(record->driverName, sizeof record->driverName));
    if (name != expectedName) {
        error_ = "the driver registers as \"" + name + "\", not \"" + expectedName + "\"";
        return;
    }
    // Set only after the name matched. The record lies in the library's own memory, so it must not
    // be used after the destructor closes the library.
    record_ = record;
}

LoadedDriver::~LoadedDriver() {
    // Also reached after a missing record or a wrong name, where the constructor returns with the
    // library still open.
    if (library_ != nullptr) os::CloseLibrary(library_);
}

std::vector<uint8_t> SupportedOperations(const DriverRegistration& record) {
    return CountedList(record.supportLists, 0);
}

std::vector<uint8_t> SupportedTypes(const DriverRegistration& record) {
    return CountedList(record.supportLists, 1);
}

}  // namespace qk7
