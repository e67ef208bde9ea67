// The handle table (see handle_table.h).
#include "files/handle_table.h"

#include <unordered_map>

namespace qk7::os {

namespace {

std::mutex tableMutex;
std::unordered_map<uint32_t, std::shared_ptr<OpenFile>> table;
uint32_t lastHandle = 0;

}  // namespace

uint32_t AddHandle(std::shared_ptr<OpenFile> file) {
    std::lock_guard<std::mutex> guard(tableMutex);
    // The table can never hold 2^32 - 1 handles (descriptors run out long
    // before), so this finds a free number.
    do {
        ++lastHandle;
    } while (lastHandle == 0 || table.count(lastHandle) != 0);
    table.emplace(lastHandle, std::move(file));
    return lastHandle;
}

std::shared_ptr<OpenFile> FindHandle(uint32_t handle) {
    std::lock_guard<std::mutex> guard(tableMutex);
    const auto found = table.find(handle);
    return found == table.end() ? nullptr : found->second;
}

std::shared_ptr<OpenFile> RemoveHandle(uint32_t handle) {
    std::lock_guard<std::mutex> guard(tableMutex);
    const auto found = table.find(handle);
    if (found == table.end()) return nullptr;
    std::shared_ptr<OpenFile> file = std::move(found->second);
    table.erase(found);
    return file;
}

#if defined(_WIN32)
std::shared_ptr<OpenFile> FindFile(const std::function<bool(const OpenFile&)>& matches) {
    std::lock_guard<std::mutex> guard(tableMutex);
    std::shared_ptr<OpenFile> first;
    uint32_t firstHandle = 0;
    for (const auto& [handle, file] : table) {
        if ((first == nullptr || handle < firstHandle) && matches(*file)) {
            first = file;
            firstHandle = handle;
        }
    }
    return first;
}
#endif

}  // namespace qk7::os
