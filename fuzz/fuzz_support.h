// What the fuzz targets that drive whole FILEs share: one scratch directory
// for the process and a FILE declared on ASCII.
#pragma once

#include <memory>
#include <string>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "qk7run/runtime.h"
#include "support/test_support.h"

inline const testing_support::TempDir& FuzzDirectory() {
    static testing_support::TempDir dir;
    return dir;
}

// The open modes a program can give, and one that is none.
inline constexpr int32_t kFuzzModes[] = {0x12, 0x42, 0x40, 0x22, 0x02, 0x00, 0x32, 0x10, 0x43};

inline int32_t FuzzMode(uint8_t choice) { return kFuzzModes[choice % std::size(kFuzzModes)]; }

// Sends one operation and drops whatever text it left on the string stack;
// answers what the entry returned (the answer of POINTER, EOF, ...).
inline uint32_t SendAndDrop(qk7::FileDeclaration& file, int32_t operation, const std::vector<uint32_t>& arguments = {},
                            const std::vector<std::string>& texts = {}) {
    const uint32_t answer = file.Send(operation, arguments, texts);
    qk7::ClearStringStack();
    return answer;
}

// Sends one operation as SendAndDrop does; answers the error it posted.
inline int32_t ErrorOf(qk7::FileDeclaration& file, int32_t operation, const std::vector<uint32_t>& arguments = {},
                       const std::vector<std::string>& texts = {}) {
    Vex$seterror(0);  // a success posts nothing: the error left must be this operation's
    (void)SendAndDrop(file, operation, arguments, texts);  // the answer is not what is asked for
    return qk7::CurrentError();
}
