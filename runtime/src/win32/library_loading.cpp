// LoadLibraryA, GetProcAddress and FreeLibrary behind library_loading.h.
// Windows binds a DLL's imports when it loads it, so a driver that needs a
// host function we lack fails here, as with the shared object's binding.
#include "core/library_loading.h"

#include <windows.h>

namespace qk7::os {

namespace {

// The system's message for the calling thread's last error, without the
// line end that Windows puts after it.
std::string LastErrorText(const char* what) {
    const DWORD error = GetLastError();
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = what;
    return message + " (Windows error " + std::to_string(error) + ")";
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
    HMODULE library = LoadLibraryA(path.c_str());
    // Named as dlerror names it, so a report says which library failed.
    if (library == nullptr) *error = path + ": " + LastErrorText("cannot load the driver library");
    return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const std::string& name, std::string* error) {
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name.c_str()));
    if (address == nullptr) *error = "the driver library has no registration record (" + name + ")";
    return address;
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace qk7::os
