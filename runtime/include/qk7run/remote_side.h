// A remote side of our own: the four remote-file hooks of host/host_api.h,
// answered by the runtime itself and recorded, so that tests (and asc
// scripts) can drive a remote FILE without a real remote machinery. Part of
// the library qk7run_testing, as qk7run/test_controls.h is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qk7 {

// One call a hook received.
struct RemoteCall {
    std::string hook;                // "FindRemoteDriver", "FindRemoteFile", "CallRemoteFile", "DestroyRemoteFile"
    int32_t operation = 0;           // CallRemoteFile: the operation code
    std::vector<std::string> texts;  // texts the hook took (stack or arguments)
    std::vector<uint32_t> values;    // numeric arguments in order
};

// Installs the four hooks. The remote side knows the locations in
// knownLocations; every forwarded operation answers answerCode (texts answer
// "REMOTE:<operation name>"), a SETPROP stores stateWord.
//
// What each hook takes and records (texts in the order taken):
//  - FindRemoteDriver: pops two texts, the location (top) and then the driver
//    name; texts {location, driverName}. Answers 0x100 + the location's index
//    in knownLocations, or 0 for an unknown location.
//  - FindRemoteFile(driver, file, thread): values {driver, file, thread}.
//    Answers a non-zero handle when findsFiles and driver is a handle that
//    FindRemoteDriver gave, the same handle for the same file and thread until
//    DestroyRemoteFile; else 0.
//  - DestroyRemoteFile(driver, file, thread): values {driver, file, thread};
//    forgets the file's handle.
//  - CallRemoteFile(handle, operation, ...): values start with the handle, then
//    the operation's own arguments:
//      CLOSE, CREATE, NEXT, SET: none
//      CLOSE_DETACH: the argument entry        OPEN, SHARE: the mode
//      POSITION (0, char** text, int32_t* length): values {handle, 0}; answers
//        the text "REMOTE:POSITION"
//      RESET (0, text, length): values {handle, 0, length}; texts {the text}
//      SEND (zero-terminated command, 0, char** text, int32_t* length):
//        values {handle, 0}; texts {command}; answers "REMOTE:SEND"
//      SETPROP (number, index, uint32_t* stateWord), with the value and then
//        the property number text pushed on the string stack (number on top):
//        values {handle, number, index}; texts {number text, value}; stores
//        stateWord through the pointer
//      any other code: values {handle}
//    Answered texts stay valid until the next CallRemoteFile.
// The hooks may be called from any thread; the record is shared by all.
struct RemoteSideOptions {
    std::vector<std::string> knownLocations{"remote://here"};
    bool findsFiles = true;
    int32_t answerCode = 0;
    uint32_t stateWord = 0;
};
void InstallRemoteSide(const RemoteSideOptions& options = {});
void UninstallRemoteSide();  // the hooks become null again
std::vector<RemoteCall> RemoteCalls();
void ClearRemoteCalls();

}  // namespace qk7
