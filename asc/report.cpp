#include "asc/report.h"

#include <cstdio>

#include "qk7run/runtime.h"

void ReportOperationError(const std::string& file, const char* operation, ErrorCode code) {
    std::fprintf(stderr, "asc: %s: %s: %d %s\n", file.c_str(), operation, int(code),
                 qk7::ErrorMessage(code));
}

void ReportProblem(const std::string& text) { std::fprintf(stderr, "asc: %s\n", text.c_str()); }
