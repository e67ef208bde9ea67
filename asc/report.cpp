/*
 * Formats asc's messages, each with a single fprintf to stderr; one flag for the whole process can
 * switch off the warnings and nothing else.
 */
#include "asc/report.h"

#include <cstdio>

#include "qk7run/diagnostics.h"
#include "qk7run/runtime.h"

namespace {

bool warningsSilenced = false;

}  // namespace

void ReportOperationError(const std::string& file, const char* operation, ErrorCode code) {
    ReportOperationError(file, operation, code, qk7::SystemReason());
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
