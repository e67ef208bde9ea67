#include "asc/report.h"

#include <cerrno>
#include <cstdio>

#include "qk7run/diagnostics.h"
#include "qk7run/runtime.h"

namespace {

bool warningsSilenced = false;

// A write that did not reach the file is answered 5 by the driver (a
// permission refused and a full disk alike) and some failures 31; when the
// system's reason names what happened, the user reads that code's words
// instead: "39 Disk full (No space left on device)".
ErrorCode CodeInUsersWords(ErrorCode code) {
    if (code != kErrAccessDenied && code != kErrSystem) return code;
    switch (qk7::SystemErrorNumber()) {
        case ENOSPC: return kErrDiskFull;
#if defined(EDQUOT)
        case EDQUOT: return kErrDiskFull;  // a quota is full: the same to the user
#endif
        case EFBIG: return kErrFileTooLarge;
        case EIO: return kErrDeviceIo;
        default: return code;
    }
}

}  // namespace

void ReportOperationError(const std::string& file, const char* operation, ErrorCode code) {
    ReportOperationError(file, operation, CodeInUsersWords(code), qk7::SystemReason());
}

void ReportOperationError(const std::string& file, const char* operation, ErrorCode code, const std::string& reason) {
    // An empty reason drops its brackets too.
    std::fprintf(stderr, "asc: %s: %s: %d %s%s%s%s\n", file.c_str(), operation, int(code), qk7::ErrorMessage(code),
                 reason.empty() ? "" : " (", reason.c_str(), reason.empty() ? "" : ")");
}

void ReportProblem(const std::string& text) { std::fprintf(stderr, "asc: %s\n", text.c_str()); }

void ReportWarning(const std::string& file, const std::string& text) {
    if (!warningsSilenced) std::fprintf(stderr, "asc: %s: warning: %s\n", file.c_str(), text.c_str());
}

// Affects warnings reported from then on; false turns them on again.
void SilenceWarnings(bool silent) { warningsSilenced = silent; }
