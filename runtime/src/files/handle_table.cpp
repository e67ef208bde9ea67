// The handle table (see handle_table.h).
//
// Handle h lives in slots[h % kSlots] when that slot was free when h was
// handed out, and in the overflow map otherwise. A slot holds its handle's
// number beside the file, so a lookup of a stale or foreign number that
// lands on a busy slot sees another number and goes on to the overflow map
// (or answers "not open" at once while the map is empty). Each slot is
// guarded by a spin flag held only for the copy or swap of its pointer;
// handing out and removing handles also hold tableMutex, so the counter and
// the choice between slot and map are made by one thread at a time.
#include "files/handle_table.h"

#include <atomic>
#include <unordered_map>

namespace qk7::os {

namespace {

constexpr uint32_t kSlots = 1024;  // a power of two

struct Slot {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;  // held while handle and file are read or changed
    uint32_t handle = 0;                       // 0: the slot is free
    std::shared_ptr<OpenFile> file;
};

// Holds a slot's spin flag for one short copy or swap.
class SlotGuard {
public:
    explicit SlotGuard(Slot& slot) : slot_(slot) {
        while (slot_.busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SlotGuard() { slot_.busy.clear(std::memory_order_release); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

private:
    Slot& slot_;
};

Slot slots[kSlots];
std::mutex tableMutex;                                            // guards overflow, lastHandle and slot choice
std::unordered_map<uint32_t, std::shared_ptr<OpenFile>> overflow;  // handles whose slot was taken
std::atomic<uint32_t> overflowCount{0};                           // overflow.size(), readable without the lock
uint32_t lastHandle = 0;

Slot& SlotOf(uint32_t handle) { return slots[handle % kSlots]; }

// Whether handle is open; tableMutex held.
bool InUse(uint32_t handle) {
    Slot& slot = SlotOf(handle);
    {
        SlotGuard guard(slot);
        if (slot.handle == handle) return true;
    }
    return overflow.count(handle) != 0;
}

}  // namespace

uint32_t AddHandle(std::shared_ptr<OpenFile> file) {
    std::lock_guard<std::mutex> lock(tableMutex);
    // The table can never hold 2^32 - 1 handles (descriptors run out long
    // before), so this finds a free number.
    do {
        ++lastHandle;
    } while (lastHandle == 0 || InUse(lastHandle));
    Slot& slot = SlotOf(lastHandle);
    {
        SlotGuard guard(slot);
        if (slot.handle == 0) {
            slot.handle = lastHandle;
            slot.file = std::move(file);
            return lastHandle;
        }
    }
    overflow.emplace(lastHandle, std::move(file));
    overflowCount.store(uint32_t(overflow.size()), std::memory_order_release);
    return lastHandle;
}

std::shared_ptr<OpenFile> FindHandle(uint32_t handle) {
    if (handle == 0) return nullptr;
    Slot& slot = SlotOf(handle);
    {
        SlotGuard guard(slot);
        if (slot.handle == handle) return slot.file;
    }
    if (overflowCount.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(tableMutex);
    const auto found = overflow.find(handle);
    return found == overflow.end() ? nullptr : found->second;
}

std::shared_ptr<OpenFile> RemoveHandle(uint32_t handle) {
    if (handle == 0) return nullptr;
    std::lock_guard<std::mutex> lock(tableMutex);
    Slot& slot = SlotOf(handle);
    {
        SlotGuard guard(slot);
        if (slot.handle == handle) {
            slot.handle = 0;
            return std::move(slot.file);  // leaves the slot's pointer empty
        }
    }
    const auto found = overflow.find(handle);
    if (found == overflow.end()) return nullptr;
    std::shared_ptr<OpenFile> file = std::move(found->second);
    overflow.erase(found);
    overflowCount.store(uint32_t(overflow.size()), std::memory_order_release);
    return file;
}

std::shared_ptr<OpenFile> FindFile(const std::function<bool(const OpenFile&)>& matches) {
    std::lock_guard<std::mutex> lock(tableMutex);
    std::shared_ptr<OpenFile> first;
    uint32_t firstHandle = 0;
    auto consider = [&](uint32_t handle, const std::shared_ptr<OpenFile>& file) {
        if (file != nullptr && (first == nullptr || handle < firstHandle) && matches(*file)) {
            first = file;
            firstHandle = handle;
        }
    };
    for (Slot& slot : slots) {
        uint32_t handle = 0;
        std::shared_ptr<OpenFile> file;
        {
            SlotGuard guard(slot);
            handle = slot.handle;
            file = slot.file;
        }
        if (handle != 0) consider(handle, file);
    }
    for (const auto& [handle, file] : overflow) consider(handle, file);
    return first;
}

}  // namespace qk7::os
