// SEND: the REGISTER command, or one option of the option language.
#include <charconv>
#include <cstring>

#include "call/forwarding.h"
#include "call/registration.h"
#include "file/file_state.h"
#include "file/options.h"
#include "handlers/handlers.h"

namespace {

// "REGISTER" answers from here rather than the scratch buffer: when it
// detaches the block, the block's release frees the scratch buffer.
char registerAnswer[12];

ErrorCode Register(Call& call) {
    const auto address = uint32_t(reinterpret_cast<uintptr_t>(&Asc$DrvReg));
    const auto end = std::to_chars(registerAnswer, registerAnswer + sizeof registerAnswer - 1, address).ptr;
    *end = '\0';
    call.SetResult(registerAnswer, int32_t(end - registerAnswer));
    call.returnValue = address;
    if (call.file != nullptr && (call.file->stateFlags & kStateOpen) == 0) {
        (void)DetachState(call.fileBlock);  // always 0
        // The frame takes the block from driverState again after the handler.
        call.file = nullptr;
    }
    return kOk;
}

// The command as a zero-terminated copy of text1: "REGISTER" is answered
// here, local or remote; any other command goes to serve.
ErrorCode Send(Call& call, ErrorCode (*serve)(Call& call, const char* command)) {
    call.SetResult("", 0);
    char* command = _drv_MakeCSTRING(call.text1.text, call.text1.length);
    if (command == nullptr) return kOk;  // nothing to send: the empty answer
    const ErrorCode error = std::strcmp(command, "REGISTER") == 0 ? Register(call) : serve(call, command);
    _free(command);
    return error;
}

ErrorCode ApplyHere(Call& call, const char* command) {
    if (call.file == nullptr) return kOk;
    return ApplyOption(*call.file, command, &call.resultText, &call.resultLength);
}

}  // namespace

ErrorCode OpSend(Call& call) { return Send(call, &ApplyHere); }

ErrorCode RemoteSend(Call& call) { return Send(call, &ForwardSend); }
