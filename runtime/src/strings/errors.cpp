// The host's error state: one current error code and error file per thread,
// plus a mark of whether the current FILE statement has posted an error.
//
// Vex$ERRCODE answers the current code, which lasts until it is cleared or
// replaced, as a program's error function would see it. _Vex$ErrCodeVal
// answers the outcome of the statement now running: the code posted since
// the last BeginStatement on this thread, or 0 when none was posted (or the
// error was cleared since).
#include <cstdint>
#include <type_traits>

#include "core/detail.h"
#include "strings/error_state.h"
#include "qk7run/runtime.h"
#include "strings/system_reason.h"
#include "host/host_api.h"

namespace {

struct ErrorState {
    int32_t code = 0;
    FileBlock* file = nullptr;
    bool postedInStatement = false;
};
// A plain thread_local: with nothing to destroy at thread exit it needs no
// host/thread_state.h (Windows' threads library mishandles those that have).
static_assert(std::is_trivially_destructible_v<ErrorState>);
thread_local ErrorState state;

}  // namespace

namespace qk7::detail {

void BeginStatement() { state.postedInStatement = false; }

void ForgetErrorFile(const FileBlock* file) {
    if (state.file == file) state.file = nullptr;
}

SavedError SaveError() { return {state.code, state.file, state.postedInStatement}; }

void RestoreError(const SavedError& saved) {
    state.code = saved.code;
    state.file = saved.file;
    state.postedInStatement = saved.postedInStatement;
}

}  // namespace qk7::detail

extern "C" {

void Vex$seterror(int32_t code) {
    qk7::detail::Record("Vex$seterror");
    state.code = code;
    state.postedInStatement = true;
}

void Vex$SetErrorFile(FileBlock* file) {
    qk7::detail::Record("Vex$SetErrorFile");
    state.file = file;
}

void Vex$clearerror() {
    qk7::detail::Record("Vex$clearerror");
    state.code = 0;
    state.file = nullptr;
}

int32_t Vex$ERRCODE() {
    qk7::detail::Record("Vex$ERRCODE");
    return state.code;
}

int32_t _Vex$ErrCodeVal() {
    qk7::detail::Record("_Vex$ErrCodeVal");
    return state.postedInStatement ? state.code : 0;
}

}  // extern "C"

// The captured state covers the code and the file, not the statement mark:
// restoring an old error does not make the running statement fail.
errcodeblock::errcodeblock() : code_(state.code), file_(state.file) {
    qk7::detail::Record("errcodeblock::errcodeblock");
}

void errcodeblock::restore() const {
    qk7::detail::Record("errcodeblock::restore");
    state.code = code_;
    state.file = file_;
}

namespace qk7 {

int32_t CurrentError() { return state.code; }
FileBlock* CurrentErrorFile() { return state.file; }

ThreadErrorPlaces ErrorPlacesOfThisThread() { return {&state.code, &state.file, os::SystemErrorPlace()}; }

}  // namespace qk7
