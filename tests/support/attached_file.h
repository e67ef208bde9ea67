// A FILE declared through the runtime with the driver's block attached by
// AttachState, and a Call to run the whole-file handlers on it directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "call/call.h"
#include "call/registration.h"
#include "file/ascii_file.h"
#include "file/file_state.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/open_modes.h"

namespace testing_support {

class AttachedFile {
public:
    explicit AttachedFile(const qk7::FileSpec& fileSpec) : declaration_(fileSpec, &ASCII) {
        attachResult_ = AttachState(declaration_.block(), &Asc$DrvReg);
    }
    ~AttachedFile() {
        qk7::ClearFaults();
        if (declaration_.block()->driverState != nullptr) (void)DetachState(declaration_.block());
    }
    AttachedFile(const AttachedFile&) = delete;
    AttachedFile& operator=(const AttachedFile&) = delete;

    ErrorCode attachResult() const { return attachResult_; }
    FileBlock* block() { return declaration_.block(); }
    AsciiFile& file() { return *declaration_.block()->driverState; }
    qk7::FileDeclaration& declaration() { return declaration_; }

    // A call as the frame hands it to a handler: block attached, text1 given.
    Call MakeCall(int32_t operation, const std::string* text1 = nullptr, const uint32_t* arguments = nullptr) {
        Call call{};
        call.operation = operation;
        call.fileBlock = block();
        call.arguments = arguments;
        call.file = block()->driverState;
        if (text1 != nullptr) call.text1 = TempString{const_cast<char*>(text1->data()), int32_t(text1->size())};
        return call;
    }

private:
    qk7::FileDeclaration declaration_;
    ErrorCode attachResult_ = kOk;
};

}  // namespace testing_support
