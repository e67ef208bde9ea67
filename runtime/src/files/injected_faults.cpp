// The two steps of a torn transfer that the wrappers take themselves (see
// injected_faults.h).
#include "files/injected_faults.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace qk7::sys {

size_t TornPart(size_t count) {
    constexpr size_t kPage = 4096;
    const size_t half = count / 2;
    return count > 2 * kPage ? half - half % kPage : half;
}

// SIGKILL cannot be caught: the process ends here, between or inside system
// calls, as a power cut or an operator's kill -9 would end it.
void KillThisProcess() {
#if defined(_WIN32)
    (void)TerminateProcess(GetCurrentProcess(), 128 + 9);
    for (;;) Sleep(INFINITE);  // TerminateProcess of the current process does not return
#else
    (void)::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
#endif
}

}  // namespace qk7::sys
