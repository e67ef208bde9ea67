/*
 * Hands a remote FILE's operation to _CallRemoteFile under the handle the frame's prologue looked
 * up, so that lookup must have succeeded first. Errors are returned, not posted, and answer texts
 * are left in the call for the epilogue to push.
 */
#include "call/forwarding.h"

#include "host/host_api.h"

ErrorCode ForwardPlain(Call& call) { return _CallRemoteFile(call.remoteHandle, call.operation); }

ErrorCode ForwardWithEntry(Call& call, uint32_t entry) {
    return _CallRemoteFile(call.remoteHandle, call.operation, entry);
}

ErrorCode ForwardPosition(Call& call) {
    const char* text = nullptr;
    int32_t length = 0;
    const ErrorCode error = _CallRemoteFile(call.remoteHandle, call.operation, 0, &text, &length);
    // Without a text the length is taken as 0, whatever the hook left in it.
    call.SetResult(text, text != nullptr ? length : 0);
    return error;
}

ErrorCode ForwardReset(Call& call) {
    // text1 is only lent to the hook; the epilogue releases it afterwards.
    return _CallRemoteFile(call.remoteHandle, call.operation, 0, call.text1.text, call.text1.length);
}

ErrorCode ForwardSend(Call& call, const char* command) {
    const char* text = nullptr;
    int32_t length = 0;
    const ErrorCode error = _CallRemoteFile(call.remoteHandle, call.operation, command, 0, &text, &length);
    call.SetResult(text, text != nullptr ? length : 0);
    return error;
}

ErrorCode ForwardSetProp(Call& call, int32_t number) {
    // The value goes back first and the property number after it, so the
    // number lies on top: the order the host's remote machinery pops them in.
    Vex$PushString(call.text1.text != nullptr ? call.text1.text : "", call.text1.text ? call.text1.length : 0);
    Vex$PushString(call.text2.text != nullptr ? call.text2.text : "", call.text2.text ? call.text2.length : 0);
    // The hook gets a local copy's address, so this function writes stateFlags only once the hook
    // has returned.
    uint32_t stateWord = call.file->stateFlags;
    const ErrorCode error =
        _CallRemoteFile(call.remoteHandle, call.operation, number, call.Argument(0), &stateWord);
    call.file->stateFlags = stateWord;
    return error;
}
