// The one table of operations: every code the dispatcher knows, its name, the
// handler that serves it and what the frame does around it.
#pragma once

#include <cstdint>

#include "call/call.h"
#include "file/operation_codes.h"

using OperationHandler = ErrorCode (*)(Call& call);

// What the frame does for an operation, besides running its handler.
enum OperationTrait : uint32_t {
    kPopsText1 = 1u << 0,      // pop text1 before anything else
    kPopsText2 = 1u << 1,      // then pop text2
    kTakesKey = 1u << 2,       // first argument entry is a KeyBlock
    kRefreshesName = 1u << 3,  // refresh name, owner, driver string while closed
    kOwesText = 1u << 4,       // exactly one string is pushed on every path
    kResyncs = 1u << 5,        // re-establish a pending position first
    kAnswersNumber = 1u << 7,  // the return value is an answer (hosts show it; the frame does not look)
    kReleasesArgument = 1u << 8,  // the first argument hands memory back: the handler runs even
                                  // when the prologue fails (call.file may then be null), and the
                                  // prologue's error stays the answer
};

// What an operation does on a remote FILE (one whose operations go to the
// host's remote-file hooks). The handlers themselves never ask whether a FILE
// is remote: the row says it, and the frame takes the way it names.
enum class RemoteWay : uint8_t {
    kServedLocally,          // the row's handler runs, as on a local FILE
    kRefused,                // answered with 80, nothing done
    kForwarded,              // the remote handler is a forwarding form; nothing local runs
    kCheckedThenForwarded,   // the remote handler makes the local checks, forwards by a
                             // form, and tells the host what the local handler would
};

struct RemoteRoute {
    RemoteWay way = RemoteWay::kServedLocally;
    OperationHandler handler = nullptr;  // the form or the checking handler; null otherwise
};

struct Operation {
    int32_t code;
    const char* name;
    OperationHandler handler;  // null: answered with 80 (not supported)
    uint32_t traits;           // OperationTrait bits
    RemoteRoute remote;        // what happens on a remote FILE
};

// The row for code, or null when the code is not in the table.
const Operation* FindOperation(int32_t code);
// The row whose name equals name (case counts), or null.
const Operation* FindOperationByName(const char* name);

inline bool HasTrait(const Operation* op, uint32_t trait) {
    return op != nullptr && (op->traits & trait) != 0;
}
