// Start-up and shutdown of the modules (drivers) loaded into the runtime.
//
// __sysinit remembers, per instance, the routines it started; __systerm runs
// their shutdown halves in reverse order, so a routine that builds on an
// earlier one is stopped before it. The routines run outside the lock: they
// may call back into the runtime (Vex$init, other modules).
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "core/detail.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"

namespace {

std::mutex modulesMutex;
// Never destroyed: a module's shutdown can come from a destructor that runs
// after this file's statics are gone (a driver linked into the host program
// itself is stopped by the program's exit, after the atexit destructors).
std::map<void*, std::vector<ModuleRoutine>>& Modules() {
    static auto* modules = new std::map<void*, std::vector<ModuleRoutine>>;
    return *modules;
}

std::atomic<uint32_t> initialisedModules{0};

}  // namespace

extern "C" {

// A second __sysinit for the same instance adds its routines after the first
// one's, so one __systerm stops them all.
void __sysinit(const ModuleDescriptor* module, void* instance) {
    qk7::detail::Record("__sysinit");
    if (module == nullptr || module->routines == nullptr) return;
    std::vector<ModuleRoutine> started;
    for (uint32_t i = 0; i < module->routineCount; ++i) {
        ModuleRoutine routine = module->routines[i];
        if (routine == nullptr) continue;
        routine(0);
        started.push_back(routine);
    }
    std::lock_guard<std::mutex> lock(modulesMutex);
    auto& list = Modules()[instance];
    list.insert(list.end(), started.begin(), started.end());
}

void __systerm(void* instance) {
    qk7::detail::Record("__systerm");
    std::vector<ModuleRoutine> routines;
    {
        std::lock_guard<std::mutex> lock(modulesMutex);
        auto it = Modules().find(instance);
        if (it == Modules().end()) return;
        routines = std::move(it->second);
        Modules().erase(it);
    }
    for (auto r = routines.rbegin(); r != routines.rend(); ++r) (*r)(1);
}

// The runtime's own part of a module's start-up: it counts the modules that
// started, which a host can read with qk7::InitialisedModules.
void Vex$init() {
    qk7::detail::Record("Vex$init");
    initialisedModules.fetch_add(1, std::memory_order_relaxed);
}

// A queue's items are one block of host heap memory (or null); releasing the
// queue frees it and leaves the queue empty, so a second release is harmless.
void Vex$FREEqueue(HostQueue* queue) {
    qk7::detail::Record("Vex$FREEqueue");
    if (queue == nullptr) return;
    std::free(queue->items);
    queue->items = nullptr;
}

}  // extern "C"

namespace qk7 {

uint32_t InitialisedModules() { return initialisedModules.load(std::memory_order_relaxed); }

}  // namespace qk7
