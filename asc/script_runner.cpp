/*
 * Turns script statements into driver calls on the newest declared FILE. File and key lines only
 * gather a setup in pending_; the first operation after them makes Declare build the HostFile, and
 * RunOperation then assembles the arguments, sends them and prints the result. Snapshot numbers in
 * a script are the run's own and are translated to the driver's values on the way in and out.
 * Remote installation and snapshots outlast single statements, so the destructor ends them.
 */
#include "asc/script_runner.h"

#include "asc/text_escape.h"
#include "asc/operation_names.h"
#include "qk7run/remote_side.h"

namespace {

constexpr const char* kRemoteRegistrationProperty = "29510";


}  // namespace

ScriptRunner::ScriptRunner(DriverEntry entry, std::FILE* output) : entry_(entry), output_(output) {}

ScriptRunner::~ScriptRunner() {
    if (!files_.empty()) {
        // Goes through the newest FILE, whichever one made the snapshot, and so must come before
        // files_ is cleared.
        for (const auto& [number, snapshot] : liveSnapshots_) (void)files_.back()->Send(op::kDiscardSnapshot, {snapshot});
    }
    files_.clear();  // detaches every FILE before the remote side goes
    if (remoteInstalled_) qk7::UninstallRemoteSide();
}

bool ScriptRunner::Declare(std::string* error) {
    // Building waits until an operation needs the FILE, so that the key lines after its file line
    // are all in pending_ by then. From here on a key line is refused, since havePending_ is false
    // again.
    if (havePending_) {
        files_.push_back(std::make_unique<HostFile>(pending_, entry_));
        qk7::KeepSnapshotState(files_.back()->declaration(), true);
        havePending_ = false;
    }
    if (files_.empty()) {
        *error = "no file declared yet (a file line comes first)";
        return false;
    }
    return true;
}

bool ScriptRunner::Run(const Statement& statement, std::string* error) {
    switch (statement.kind) {
    case StatementKind::kEmpty:
        return true;
    case StatementKind::kFile:
        // Earlier FILEs stay in files_, but the next operation declares this one and goes to it.
        pending_ = statement.file;
        havePending_ = true;
        return true;
    case StatementKind::kKey:
        if (!havePending_) {
            *error = "a key line belongs right after its file line, before the file's first operation";
            return false;
        }
        pending_.keys.push_back(statement.key);
        return true;
    case StatementKind::kRemoteInstall: {
        qk7::RemoteSideOptions options;
        // With no locations given, the default of the options stands.
        if (!statement.locations.empty()) options.knownLocations = statement.locations;
        qk7::InstallRemoteSide(options);
        remoteInstalled_ = true;
        return true;
    }
    case StatementKind::kRemoteRegister: {
        // Rewritten as an ordinary operation, so it too needs a declared FILE, prints its line and
        // sets lastError_.
        Statement setProperty;
        setProperty.line = statement.line;
        setProperty.operation = op::kSetProp;
        setProperty.numbers = {0};
        setProperty.texts = {kRemoteRegistrationProperty, statement.locations[0]};
        return RunOperation(setProperty, error);
    }
    case StatementKind::kOperation:
        return RunOperation(statement, error);
    }
    return true;
}

bool ScriptRunner::RunOperation(const Statement& statement, std::string* error) {
    if (!Declare(error)) return false;
    HostFile& file = *files_.back();
    const int32_t operation = statement.operation;
    const std::string name = OperationName(operation);

    std::vector<uint32_t> arguments;
    if (CallFormOf(operation).takesKey) {
        const auto& keys = file.declaration().fileSpec().keys;
        uint32_t index = 0;
        while (index < keys.size() && keys[index].name != statement.keyName) ++index;
        if (index == keys.size()) {
            *error = "no key " + statement.keyName + " declared for this file";
            return false;
        }
        // The key goes first, ahead of the statement's numbers.
        arguments.push_back(uint32_t(reinterpret_cast<uintptr_t>(file.declaration().key(index))));
    }
    arguments.insert(arguments.end(), statement.numbers.begin(), statement.numbers.end());
    const bool snapshotUse = operation == op::kRestoreSnapshot || operation == op::kDiscardSnapshot;
    uint32_t snapshotNumber = 0;
    if (snapshotUse) {
        // Numbering starts at 1, so a lastSnapshot_ of 0 is never found in the map and ends in the
        // error below.
        snapshotNumber = statement.numbers.empty() ? lastSnapshot_ : statement.numbers.front();
        auto live = liveSnapshots_.find(snapshotNumber);
        if (live == liveSnapshots_.end()) {
            *error = name + ": " +
                     (statement.numbers.empty() ? std::string("no snapshot made yet, or the last one was discarded")
                                                : std::to_string(snapshotNumber) + " is no snapshot of this run") +
                     " (SNAPSHOT_STATE makes one, DISCARD_SNAPSHOT ends it)";
            return false;
        }
        // The script's number gives way to the driver's: with liveSnapshots_ holding 2 -> 7, a
        // statement with the number 2 sends {7}.
        arguments.assign(1, live->second);
    }

    if (statement.recordText) file.declaration().FillRecord(*statement.recordText);
    Outcome outcome = file.SendWithTexts(operation, arguments, statement.texts);

    // Only a successful answer other than 0 takes a number, so failed attempts leave no gaps in
    // the numbering.
    if (operation == op::kSnapshotState && outcome.error == kOk && outcome.answer != 0) {
        lastSnapshot_ = ++snapshotsMade_;
        liveSnapshots_[lastSnapshot_] = outcome.answer;
        outcome.answer = lastSnapshot_;  // shown as the run's number
    }
    if (operation == op::kDiscardSnapshot) {
        liveSnapshots_.erase(snapshotNumber);
        // There is no falling back to an older snapshot: after making 1 and 2 and discarding 2, a
        // restore without a number fails, while one naming 1 still works.
        if (snapshotNumber == lastSnapshot_) lastSnapshot_ = 0;
    }
    // Reached only by operations that were sent; a statement refused above leaves the previous
    // code and name in place.
    lastError_ = outcome.error;
    lastOperationName_ = name;

    std::string line = name + " " + std::to_string(outcome.error);
    // An operation that answers a text as well (SEND) shows its number only
    // when it is not 0: its text is the answer, the number the exception
    // (the address that SEND "REGISTER" returns).
    const bool owesText = op::HasFact(operation, op::kOwesText);
    bool showNumber = op::HasFact(operation, op::kAnswersNumber) && (!owesText || outcome.answer != 0);
    if (showNumber) line += " = " + std::to_string(outcome.answer);
    if (owesText) line += " \"" + EscapeText(outcome.text) + "\"";
    if (op::HasFact(operation, op::kReadsRecord) && outcome.error == kOk)
        line += " [" + EscapeText(TrimTrailingBlanks(file.declaration().RecordText())) + "]";
    line += '\n';
    std::fputs(line.c_str(), output_);
    return true;
}
