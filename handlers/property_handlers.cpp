// The dispatcher's part of GETPROP, SETPROP, GETPROP_KEY and SETPROP_KEY:
// the number (and value) texts are copied out of the popped strings, the
// property is read or written, and the answer is left for the frame to push.
#include <cstdlib>
#include <cstring>

#include "call/forwarding.h"
#include "call/registration.h"
#include "handlers/handlers.h"
#include "host/host_api.h"
#include "props/properties.h"
#include "remote/registry.h"

namespace {

constexpr int32_t kRemoteRegistration = 29510;  // PROP_REMOTE

// A zero-terminated copy of a popped string (an empty one when nothing was popped).
char* NumberCopy(const TempString& text) {
    return text.text != nullptr ? _drv_MakeCSTRING(text.text, text.length) : _drv_MakeCSTRING("", 0);
}

int32_t ValueLength(const TempString& text) { return text.text != nullptr && text.length > 0 ? text.length : 0; }

// The value's bytes and a zero, in a buffer of their own.
char* ValueCopy(const TempString& text) {
    const uint32_t length = uint32_t(ValueLength(text));
    char* copy = static_cast<char*>(_malloc(length + 1));
    if (copy == nullptr) return nullptr;
    if (length != 0) std::memcpy(copy, text.text, length);
    copy[length] = 0;
    return copy;
}

int32_t Index(const Call& call) { return static_cast<int32_t>(call.Argument(0)); }

// Where SETPROP's property goes: the registration (29510) is a property of
// its own, local or remote; every other number is written or forwarded.
struct PropertyWrite {
    ErrorCode (*registration)(Call& call);
    ErrorCode (*other)(Call& call, const char* number, int32_t property, const char* value);
};

// A write that cannot copy its texts is not done and answers 8, never success.
ErrorCode SetProperty(Call& call, const PropertyWrite& way) {
    char* value = ValueCopy(call.text1);
    char* number = value != nullptr ? NumberCopy(call.text2) : nullptr;
    if (number == nullptr) {
        _free(value);
        return kErrNoMemory;
    }
    const int32_t property = std::atoi(number);
    const ErrorCode error =
        property == kRemoteRegistration ? way.registration(call) : way.other(call, number, property, value);
    _free(number);
    _free(value);
    return error;
}

ErrorCode Register(Call& call) { return RegisterRemote(*call.file, call.fileBlock, call.text1); }

ErrorCode WriteHere(Call& call, const char* number, int32_t, const char* value) {
    return WriteProperty(*call.file, number, Index(call), value, ValueLength(call.text1));
}

ErrorCode EndRegistration(Call& call) { return EndRemoteRegistration(*call.file, call.fileBlock, call.text1); }

ErrorCode WriteRemote(Call& call, const char*, int32_t property, const char*) {
    return ForwardSetProp(call, property);
}

}  // namespace

// Without memory for the copy of the number no property can be looked up;
// the call answers 8 rather than an empty text that reads like a real answer.
ErrorCode OpGetProp(Call& call) {
    call.SetResult(nullptr, 0);
    char* number = NumberCopy(call.text1);
    if (number == nullptr) return kErrNoMemory;
    PropertyAnswer answer;
    ErrorCode error = ReadProperty(*call.file, number, Index(call), Asc$DrvReg, call.prologueError, answer);
    _free(number);
    call.SetResult(answer.text, answer.length);
    return error;
}

ErrorCode OpSetProp(Call& call) { return SetProperty(call, {&Register, &WriteHere}); }

ErrorCode RemoteSetProp(Call& call) { return SetProperty(call, {&EndRegistration, &WriteRemote}); }

ErrorCode OpGetPropKey(Call& call) {
    call.SetResult(nullptr, 0);
    char* number = NumberCopy(call.text1);
    if (number == nullptr) return kErrNoMemory;
    PropertyAnswer answer;
    ErrorCode error = ReadKeyProperty(call.callKey, number, Index(call), answer);
    _free(number);
    call.SetResult(answer.text, answer.length);
    return error;
}

ErrorCode OpSetPropKey(Call& call) {
    return WriteKeyProperty(call.callKey, call.text2.text, Index(call), call.text1.text, call.text1.length);
}
