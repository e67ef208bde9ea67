#include "asc/operation_names.h"

#include <cstdio>

CallForm CallFormOf(int32_t code) {
    // A host pushes the texts in the order written (the last on top, the
    // first the driver pops) and passes the key's block as the first
    // argument entry.
    return CallForm{uint8_t(op::TextsTaken(code)), op::HasFact(code, op::kTakesKey)};
}

std::string OperationName(int32_t code) {
    if (const char* name = op::HostName(code)) return name;
    char text[16];
    std::snprintf(text, sizeof text, "OP_%02X", unsigned(code) & 0xFFu);
    return text;
}

int32_t OperationCode(const std::string& name) {
    for (const op::Row& row : op::kRows)
        if (OperationName(row.code) == name) return row.code;
    return -1;
}
