// The runtime's own profile settings on Windows: the system's WIN.INI, read
// through KERNEL32 as the driver reads its trace settings.
#include "core/detail.h"
#include "host/host_api.h"

namespace qk7::detail {

bool ReadProfileEntry(const char* section, const char* key, std::string* value) {
    char buffer[256];
    const unsigned long length = GetProfileStringA(section, key, "", buffer, sizeof buffer);
    if (length == 0) return false;
    value->assign(buffer, length);
    return true;
}

}  // namespace qk7::detail
