// The remote side of our own: a small remote side that records every call it
// gets, installed in the runtime's four hook variables. What each hook takes
// and answers is documented in qk7run/remote_side.h.
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "call_log.h"
#include "host/host_api.h"
#include "host/operations.h"
#include "qk7run/remote_side.h"

namespace {

// A driver handle is this base plus the index in knownLocations, so the third location answers
// 0x102. Both bases lie above 0, which the find hooks answer for nothing found.
constexpr int32_t kDriverHandleBase = 0x100;
constexpr int32_t kFileHandleBase = 0x10000;

// One state serves all threads, so the hooks and controls touch its members only while holding
// lock.
struct RemoteSide {
    std::mutex lock;
    qk7::RemoteSideOptions options;
    std::vector<qk7::RemoteCall> calls;
    // The FileBlock's address serves only as a key and is not followed; two threads using one
    // block get two handles.
    std::map<std::pair<uintptr_t, uint32_t>, int32_t> files;  // (FileBlock, thread) -> handle
    // Installing again does not set this back, so a new lookup gets a number that no earlier one
    // had.
    int32_t nextFileHandle = kFileHandleBase;
    std::string answer;  // the last answered text, kept until the next call
};

RemoteSide& Side() {
    static RemoteSide side;
    return side;
}

// Each call takes one string, the last pushed first. The text is copied before the temporary is
// given back, and a null text becomes an empty string.
std::string TakeText() {
    TempString temp{};
    Vex$PopTemp(&temp);
    std::string text = temp.text != nullptr ? std::string(temp.text, size_t(temp.length)) : std::string();
    Vex$freestr(&temp);
    return text;
}

// The length is either one of the two markers or a real count. A counted text carries its size in
// its first byte, read as unsigned so that 200 does not turn negative: the bytes 3, 'a', 'b', 'c'
// give "abc". Zero and other negative lengths give an empty string.
std::string TextOf(const char* text, int32_t length) {
    if (text == nullptr) return {};
    if (length == kTextZeroTerminated) return text;
    if (length == kTextCounted) return std::string(text + 1, static_cast<unsigned char>(text[0]));
    return length > 0 ? std::string(text, size_t(length)) : std::string();
}

// With two known locations 0x100 and 0x101 pass and 0x102 does not.
bool IsDriverHandle(const RemoteSide& side, int32_t driver) {
    return driver >= kDriverHandleBase && size_t(driver - kDriverHandleBase) < side.options.knownLocations.size();
}

int32_t FindRemoteDriver() {
    qk7::testing::RecordCall("_FindRemoteDriver");
    // The location lies on top of the string stack. Both texts come off even when no location
    // matches, so none is left for a later pop.
    std::string location = TakeText();
    std::string driverName = TakeText();
    RemoteSide& side = Side();
    std::lock_guard<std::mutex> guard(side.lock);
    int32_t handle = 0;
    const auto& known = side.options.knownLocations;
    // The loop runs to the end, so of two equal locations the later one gives the handle.
    for (size_t i = 0; i < known.size(); ++i)
        if (known[i] == location) handle = kDriverHandleBase + int32_t(i);
    // The texts are moved into the record, so this has to follow the search.
    side.calls.push_back({"FindRemoteDriver", 0, {std::move(location), std::move(driverName)}, {}});
    return handle;
}

int32_t FindRemoteFile(int32_t driver, FileBlock* file, uint32_t thread) {
    qk7::testing::RecordCall("_FindRemoteFile");
    RemoteSide& side = Side();
    std::lock_guard<std::mutex> guard(side.lock);
    // Recorded ahead of the checks, so that a refused lookup shows in the log too.
    side.calls.push_back({"FindRemoteFile", 0, {}, {uint32_t(driver), uint32_t(uintptr_t(file)), thread}});
    if (!side.options.findsFiles || !IsDriverHandle(side, driver)) return 0;
    // A known pair keeps its handle and the counter stands still: the first pair gets 0x10000,
    // also when asked again, and the next new pair 0x10001.
    auto [entry, added] = side.files.try_emplace({uintptr_t(file), thread}, side.nextFileHandle);
    if (added) ++side.nextFileHandle;
    return entry->second;
}

void DestroyRemoteFile(int32_t driver, FileBlock* file, uint32_t thread) {
    qk7::testing::RecordCall("_DestroyRemoteFile");
    RemoteSide& side = Side();
    std::lock_guard<std::mutex> guard(side.lock);
    side.calls.push_back({"DestroyRemoteFile", 0, {}, {uint32_t(driver), uint32_t(uintptr_t(file)), thread}});
    // A pair that has no entry is no error. After the erase, a new lookup of the pair gets a fresh
    // handle.
    side.files.erase({uintptr_t(file), thread});
}

// Keeps the answer text for operation and hands it out through the caller's
// text and length addresses.
void Answer(RemoteSide& side, int32_t operation, char** text, int32_t* length) {
    const char* name = op::HostName(operation);
    // This overwrites the text that earlier answers point to, so a caller's pointer holds only
    // until the next answering call.
    side.answer = std::string("REMOTE:") + (name != nullptr ? name : "?");
    if (text != nullptr) *text = side.answer.data();
    if (length != nullptr) *length = int32_t(side.answer.size());
}

// The operation's form alone tells which arguments follow, so each case must read them in the
// caller's order and with its types. The remote handle is recorded but not checked against the
// files handed out.
int32_t CallRemoteFile(int32_t remoteHandle, int32_t operation, ...) {
    qk7::testing::RecordCall("_CallRemoteFile");
    qk7::RemoteCall call{"CallRemoteFile", operation, {}, {uint32_t(remoteHandle)}};
    // SETPROP's two texts come off the string stack before the side is locked:
    // the string stack belongs to this thread alone.
    const op::Remote form = op::RemoteOf(operation);
    if (form == op::Remote::kProperty) {
        call.texts.push_back(TakeText());  // the property number, on top: the driver pushes the value first
        call.texts.push_back(TakeText());  // then the value
    }
    RemoteSide& side = Side();
    std::lock_guard<std::mutex> guard(side.lock);
    va_list arguments;
    va_start(arguments, operation);
    switch (form) {
    case op::Remote::kEntry:
        call.values.push_back(va_arg(arguments, uint32_t));
        break;
    case op::Remote::kAnswerText: {
        call.values.push_back(va_arg(arguments, uint32_t));
        char** text = va_arg(arguments, char**);
        int32_t* length = va_arg(arguments, int32_t*);
        Answer(side, operation, text, length);
        break;
    }
    case op::Remote::kText: {
        call.values.push_back(va_arg(arguments, uint32_t));
        const char* text = va_arg(arguments, const char*);
        const int32_t length = va_arg(arguments, int32_t);
        // The length is logged as passed, marker or count, while the text beside it is already
        // decoded.
        call.values.push_back(uint32_t(length));
        call.texts.push_back(TextOf(text, length));
        break;
    }
    case op::Remote::kCommand: {
        // Here the text comes before the number, the reverse of the kText form.
        const char* command = va_arg(arguments, const char*);
        call.texts.push_back(command != nullptr ? command : "");
        call.values.push_back(va_arg(arguments, uint32_t));
        char** text = va_arg(arguments, char**);
        int32_t* length = va_arg(arguments, int32_t*);
        Answer(side, operation, text, length);
        break;
    }
    case op::Remote::kProperty: {
        call.values.push_back(va_arg(arguments, uint32_t));
        call.values.push_back(va_arg(arguments, uint32_t));
        uint32_t* stateWord = va_arg(arguments, uint32_t*);
        if (stateWord != nullptr) *stateWord = side.options.stateWord;
        break;
    }
    case op::Remote::kPlain:
    case op::Remote::kNone:  // never forwarded: nothing to read
        break;
    }
    va_end(arguments);
    side.calls.push_back(std::move(call));
    return side.options.answerCode;
}

}  // namespace

namespace qk7 {

// The options are in place before the hooks are set, so the first call through them sees the new
// ones. Recorded calls stay until ClearRemoteCalls.
void InstallRemoteSide(const RemoteSideOptions& options) {
    RemoteSide& side = Side();
    {
        std::lock_guard<std::mutex> guard(side.lock);
        side.options = options;
        side.files.clear();
    }
    _FindRemoteDriver = FindRemoteDriver;
    _FindRemoteFile = FindRemoteFile;
    _CallRemoteFile = CallRemoteFile;
    _DestroyRemoteFile = DestroyRemoteFile;
}

// The recorded calls and the options survive, so a test can still read the log afterwards.
void UninstallRemoteSide() {
    _FindRemoteDriver = nullptr;
    _FindRemoteFile = nullptr;
    _CallRemoteFile = nullptr;
    _DestroyRemoteFile = nullptr;
    RemoteSide& side = Side();
    std::lock_guard<std::mutex> guard(side.lock);
    side.files.clear();
}

std::vector<RemoteCall> RemoteCalls() {
    RemoteSide& side = Side();
    std::lock_guard<std::mutex> guard(side.lock);
    // The copy is made while the guard still holds the lock, so later calls do not change what the
    // test reads.
    return side.calls;
}

void ClearRemoteCalls() {
    RemoteSide& side = Side();
    std::lock_guard<std::mutex> guard(side.lock);
    side.calls.clear();
}

}  // namespace qk7
