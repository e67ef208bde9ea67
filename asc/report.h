// How asc tells the user that something went wrong: one line on stderr.
#pragma once

#include <string>

#include "host/host_errors.h"

// "asc: <file>: <operation>: <code> <message>", the message being the
// runtime's text for the code.
void ReportOperationError(const std::string& file, const char* operation, ErrorCode code);

// "asc: <text>".
void ReportProblem(const std::string& text);
