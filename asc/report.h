// How asc tells the user that something went wrong: one line on stderr.
#pragma once

#include <string>

#include "host/host_errors.h"

// "asc: <file>: <operation>: <code> <message> (<reason>)", the message being
// the runtime's text for the code and the reason the system's own for the
// failing system call, when one failed during the operation.
void ReportOperationError(const std::string& file, const char* operation, ErrorCode code);
// The same line with asc's own reason, for a refusal that no system call made.
void ReportOperationError(const std::string& file, const char* operation, ErrorCode code, const std::string& reason);

// "asc: <text>".
void ReportProblem(const std::string& text);

// "asc: <file>: warning: <text>", unless warnings are silenced (--quiet).
void ReportWarning(const std::string& file, const std::string& text);
void SilenceWarnings(bool silent);
