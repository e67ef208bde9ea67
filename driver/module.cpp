// The module's life: what runs when the library is loaded and unloaded.
//
// Loading hands the module descriptor to the host's __sysinit, which runs the
// start-up halves of its three routines; unloading has __systerm run their
// shutdown halves. The routines do not depend on each other. Nothing else
// of the driver runs outside the host's calls of ASCII.
#include "file/scratch_buffer.h"
#include "host/host_api.h"
#include "remote/registry.h"

namespace {

// Declared for the module's dialog resources; no operation uses it.
HostQueue itemQueue{"ITMNAME", nullptr};

void RuntimeRoutine(int shutdown) {
    if (shutdown == 0)
        Vex$init();
    else
        Vex$FREEqueue(&itemQueue);
}

const ModuleRoutine kRoutines[] = {&RuntimeRoutine, &RemoteRegistryRoutine, &ScratchBufferRoutine};
const ModuleDescriptor kModule{"QK7ASCX", 3, kRoutines};

#if defined(QK_DRIVER_DLL)

}  // namespace

// The Windows library entry: process attach starts the module with the DLL's own
// instance handle, process detach stops it. Thread attach and detach do
// nothing. The load never fails.
extern "C" int __stdcall DllMain(void* instance, unsigned long reason, void* /*reserved*/) {
    constexpr unsigned long kProcessDetach = 0;
    constexpr unsigned long kProcessAttach = 1;
    if (reason == kProcessAttach) __sysinit(&kModule, instance);
    if (reason == kProcessDetach) __systerm(instance);
    return 1;
}

#else

// The module's instance, as the host knows it. Also the start of the driver
// linked into a Windows program, which has no library entry.
void* Instance() { return const_cast<ModuleDescriptor*>(&kModule); }

// The library entry's process attach and detach: the shared object's load
// and unload. The load never fails.
__attribute__((constructor)) void LibraryLoaded() { __sysinit(&kModule, Instance()); }
__attribute__((destructor)) void LibraryUnloaded() { __systerm(Instance()); }

}  // namespace

#endif
