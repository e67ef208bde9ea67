// The one table of operations: every code of the shared vocabulary
// (host/operations.h) with the handler that serves it and what the frame
// does around it.
#pragma once

#include <cstdint>

#include "call/call.h"
#include "host/operations.h"

using OperationHandler = ErrorCode (*)(Call& call);

// What the frame does for an operation, besides running its handler: the
// vocabulary's facts that the frame acts on, and the frame's own traits in
// the bits above them.
enum OperationTrait : uint32_t {
    kPopsText1 = op::kTakesText,         // pop text1 before anything else
    kPopsText2 = op::kTakesSecondText,   // then pop text2
    kTakesKey = op::kTakesKey,           // first argument entry is a KeyBlock
    kOwesText = op::kOwesText,           // exactly one string is pushed on every path
    kAnswersNumber = op::kAnswersNumber, // the return value is an answer (hosts show it; the frame does not look)
    kClosesFile = op::kClosesFile,       // a detached block is not attached for it
    kRefreshesName = 1u << 16,           // refresh name, owner, driver string while closed
    kResyncs = 1u << 17,                 // re-establish a pending position first, then read on
                                         // with the host's PREVIOUS ...
    kResyncsForward = 1u << 18,          // ... or, with this, with its NEXT
    kReleasesArgument = 1u << 19,        // the first argument hands memory back: the handler runs even
                                         // when the prologue fails (call.file may then be null), and the
                                         // prologue's error stays the answer
    kSavesPosition = 1u << 20,           // a read that found a record keeps its position for snapshots
    kAnswersOneOnFailure = 1u << 21,     // answers 1 when it fails (0 otherwise)
    kDetaches = 1u << 22,                // the block is detached afterwards, whatever the answer
    kNoFrame = 1u << 23,                 // answered 0 at once: no frame, no host call at all
    kLean = 1u << 24,                    // set by the table, never written in a row: the frame has
                                         // nothing to do for the row beyond the host calls and the
                                         // answer (no text, key, name, detach or special answer),
                                         // so a plain FILE takes the frame's lean path for it
};

// The traits that keep a row off the lean path.
inline constexpr uint32_t kNotLean = kPopsText1 | kPopsText2 | kTakesKey | kOwesText | kClosesFile | kRefreshesName |
                                     kReleasesArgument | kAnswersOneOnFailure | kDetaches | kNoFrame;
static_assert((op::kAllFacts & (uint32_t(kRefreshesName) - 1)) == op::kAllFacts,
              "the frame's own traits must lie above the vocabulary's facts");

// What an operation does on a remote FILE (one whose operations go to the
// host's remote-file hooks). The handlers themselves never ask whether a FILE
// is remote: the row says it, and the frame takes the way it names.
enum class RemoteWay : uint8_t {
    kServedLocally,          // the row's handler runs, as on a local FILE
    kRefused,                // answered with 80, nothing done
    kForwarded,              // forwarded in the vocabulary's remote form; nothing local runs
    kCheckedThenForwarded,   // the remote handler makes the local checks, forwards in the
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
    uint32_t traits;           // the vocabulary's facts and the OperationTrait bits
    RemoteRoute remote;        // what happens on a remote FILE
};

// The row for code, or null when the code is not in the table.
const Operation* FindOperation(int32_t code);
// The row whose name equals name (case counts), or null.
const Operation* FindOperationByName(const char* name);

inline bool HasTrait(const Operation* op, uint32_t trait) {
    return op != nullptr && (op->traits & trait) != 0;
}
