// The language of asc run: one statement a line.
//
//   # a comment (from a # that starts a word to the end of the line)
//   file PATH [reclen=N] [driver="TEXT"] [owner="TEXT"] [create] [oem] [fields=NAME:LEN,...]
//   key NAME [label="TEXT"] [components=1,2]
//   remote install [LOCATION ...]
//   remote register "LOCATION"
//   OPERATION [ARGUMENT ...]
//
// An operation is named as in the host's vocabulary (asc/operation_names.h); its arguments
// are numbers (decimal or 0x hex, optionally negative), which become the
// argument-list entries in order, and double-quoted texts with C escapes,
// which are pushed on the string stack in the order written (so the last
// one is on top, the first the operation pops). An operation that pops no
// text may start with a quoted text that fills the record buffer (blank
// padded) before it is sent. Key operations name a declared key first. The
// property operations take the property number as their first number and
// push it as a text: GETPROP NUMBER [INDEX], SETPROP NUMBER [INDEX] "VALUE",
// GETPROP_KEY KEY NUMBER [COMPONENT], SETPROP_KEY KEY NUMBER "VALUE".
// SNAPSHOT_STATE answers the run's own number of the snapshot it made (1, 2,
// ...); RESTORE_SNAPSHOT and DISCARD_SNAPSHOT take such a number, or without
// one use the last snapshot made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asc/host_file.h"
#include "asc/operation_names.h"

enum class StatementKind { kEmpty, kFile, kKey, kRemoteInstall, kRemoteRegister, kOperation };

struct Statement {
    StatementKind kind = StatementKind::kEmpty;
    int line = 0;

    FileSetup file;                      // kFile
    bool recordLengthGiven = false;      // kFile: reclen= was written
    qk7::KeySpec key;                    // kKey
    std::vector<std::string> locations;  // kRemoteInstall; kRemoteRegister: the one location

    int32_t operation = -1;                 // kOperation: its code
    std::optional<std::string> recordText;  // fills the record buffer first
    std::string keyName;                    // key operations: the key's name
    std::vector<uint32_t> numbers;          // argument-list entries after the key
    std::vector<std::string> texts;         // pushed in this order
};

// Parses one line. False with *error set when the line is not a statement;
// a blank or comment line gives kEmpty.
[[nodiscard]] bool ParseStatement(const std::string& line, int lineNumber, Statement* statement,
                                  std::string* error);
