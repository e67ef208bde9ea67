// Reads through a handle that this process already holds (file_holders.h).
//
// Windows checks share modes against every handle, the process's own ones
// included: a host that opened a FILE with a mode denying reading cannot
// open the file a second time to look at its bytes. It reads them through
// the FILE's own handle instead. The read names its offset, so the handle's
// position in the table (the only one the primitives use) stays as it is;
// it is the host's look, not a primitive's call, so it is neither counted
// nor open to injected faults.
#include <windows.h>

#include <cstring>

#include "files/handle_table.h"
#include "full_names.h"
#include "qk7run/file_holders.h"

namespace qk7 {

int64_t ReadThroughHolder(const char* name, void* memory, uint32_t count, uint64_t offset) {
    const std::string full = os::FullName(name);
    const std::shared_ptr<os::OpenFile> file = os::FindFile([&](const os::OpenFile& candidate) {
        return candidate.mayRead && _stricmp(candidate.fullName.c_str(), full.c_str()) == 0;
    });
    if (file == nullptr) return -1;
    std::lock_guard<std::mutex> guard(file->use);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file->fd)), memory, count, &done, &at))
        return int64_t(done);
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

}  // namespace qk7
