// dlopen, dlsym and dlclose behind library_loading.h.
#include "core/library_loading.h"

#include <dlfcn.h>

namespace qk7::os {

namespace {

std::string DlError(const char* fallback) {
    const char* text = dlerror();
    return text != nullptr ? text : fallback;
}

}  // namespace

// Every symbol bound now (a driver that needs a host function we lack fails
// here, not in the middle of an operation), and kept to the library itself.
void* OpenLibrary(const std::string& path, std::string* error) {
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) *error = DlError("cannot load the driver library");
    return library;
}

void* LibrarySymbol(void* library, const std::string& name, std::string* error) {
    dlerror();
    void* address = dlsym(library, name.c_str());
    if (address == nullptr) *error = DlError("the driver library has no registration record") + " (" + name + ")";
    return address;
}

void CloseLibrary(void* library) { dlclose(library); }

}  // namespace qk7::os
