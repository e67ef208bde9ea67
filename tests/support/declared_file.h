// FILEs declared through the runtime as a program declares them, and one
// operation run on them as a statement runs it, for the tests that look at
// the error an operation posts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "qk7run/runtime.h"

namespace testing_support {

// The layout of a FILE named path with one text field of recordLength
// bytes, declared with driverString.
inline qk7::FileSpec Declared(const std::string& path, uint32_t recordLength, const std::string& driverString = "") {
    qk7::FileSpec fileSpec;
    fileSpec.name = path;
    fileSpec.recordLength = recordLength;
    fileSpec.driverString = driverString;
    return fileSpec;
}

// Runs operation on file with its arguments and texts and answers the error
// it posted (0 for none: a success posts nothing, so what is left is this
// operation's). The answer value and any text it owes are dropped.
inline int32_t Do(qk7::FileDeclaration& file, int32_t operation, const std::vector<uint32_t>& arguments = {},
                  const std::vector<std::string>& texts = {}) {
    Vex$seterror(0);
    (void)file.Send(operation, arguments, texts);
    qk7::ClearStringStack();
    return qk7::CurrentError();
}

}  // namespace testing_support
