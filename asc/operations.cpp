#include "asc/operations.h"

#include <cstdio>
#include <iterator>

namespace {

struct CallFormRow {
    int32_t code;
    CallForm form;
};

// Every operation that takes texts or a key. A host pushes the texts in the
// order written (the last on top, the first the driver pops) and passes the
// key's block as the first argument entry.
constexpr CallFormRow kCallForms[] = {
    {0x05, {1, true}},  {0x06, {0, true}},  {0x09, {1, false}}, {0x0F, {0, true}},  {0x11, {0, true}},
    {0x1C, {0, true}},  {0x21, {0, true}},  {0x22, {2, true}},  {0x26, {1, false}}, {0x2A, {0, true}},
    {0x2C, {0, true}},  {0x2D, {0, true}},  {0x2E, {0, true}},  {0x2F, {0, true}},  {0x39, {0, true}},
    {0x3C, {1, false}}, {0x3E, {0, true}},  {0x3F, {1, false}}, {0x40, {1, true}},  {0x42, {1, false}},
    {0x43, {1, true}},  {0x47, {2, false}}, {0x48, {1, false}}, {0x4E, {2, false}}, {0x4F, {1, false}},
    {0x55, {2, true}},  {0x56, {1, true}},  {0x58, {1, false}}, {0x59, {1, true}},  {0x5A, {1, false}},
    {0x61, {1, false}},
};

}  // namespace

CallForm CallFormOf(int32_t code) {
    for (const CallFormRow& row : kCallForms)
        if (row.code == code) return row.form;
    return CallForm{};
}

std::string OperationName(int32_t code) {
    if (const char* name = qk7::OperationName(code)) return name;
    char text[16];
    std::snprintf(text, sizeof text, "OP_%02X", unsigned(code) & 0xFFu);
    return text;
}

int32_t OperationCode(const std::string& name) {
    for (const qk7::HostOperation& row : qk7::kHostOperations)
        if (OperationName(row.code) == name) return row.code;
    return -1;
}
