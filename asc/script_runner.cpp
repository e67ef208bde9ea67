#include "asc/script_runner.h"

#include "asc/text_escape.h"
#include "driver/operation_table.h"
#include "qk7run/remote_side.h"

namespace {

constexpr const char* kRemoteRegistrationProperty = "29510";

bool ReadsRecord(int32_t code) {
    return code == op::kNext || code == op::kGet || code == op::kGetLength || code == op::kReget;
}

}  // namespace

ScriptRunner::ScriptRunner(DriverEntry entry, std::FILE* output) : entry_(entry), output_(output) {}

ScriptRunner::~ScriptRunner() {
    files_.clear();  // detaches every FILE before the remote side goes
    if (remoteInstalled_) qk7::UninstallRemoteSide();
}

bool ScriptRunner::Declare(std::string* error) {
    if (havePending_) {
        files_.push_back(std::make_unique<HostFile>(pending_, entry_));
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
        if (!statement.locations.empty()) options.knownLocations = statement.locations;
        qk7::InstallRemoteSide(options);
        remoteInstalled_ = true;
        return true;
    }
    case StatementKind::kRemoteRegister: {
        Statement setProperty;
        setProperty.line = statement.line;
        setProperty.operation = FindOperation(op::kSetProp);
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
    const Operation& operation = *statement.operation;

    std::vector<uint32_t> arguments;
    if (operation.traits & kTakesKey) {
        const auto& keys = file.declaration().fileSpec().keys;
        uint32_t index = 0;
        while (index < keys.size() && keys[index].name != statement.keyName) ++index;
        if (index == keys.size()) {
            *error = "no key " + statement.keyName + " declared for this file";
            return false;
        }
        arguments.push_back(uint32_t(reinterpret_cast<uintptr_t>(file.declaration().key(index))));
    }
    arguments.insert(arguments.end(), statement.numbers.begin(), statement.numbers.end());
    bool snapshotUse = operation.code == op::kRestoreSnapshot || operation.code == op::kDiscardSnapshot;
    if (snapshotUse && statement.numbers.empty()) arguments.push_back(lastSnapshot_);

    if (statement.recordText) file.declaration().FillRecord(*statement.recordText);
    Outcome outcome = file.SendWithTexts(operation.code, arguments, statement.texts);

    if (operation.code == op::kSnapshotState && outcome.error == kOk) lastSnapshot_ = outcome.answer;
    if (operation.code == op::kDiscardSnapshot && arguments.back() == lastSnapshot_) lastSnapshot_ = 0;

    std::string line = std::string(operation.name) + " " + std::to_string(outcome.error);
    // An operation that answers a text as well (SEND) shows its number only
    // when it is not 0: its text is the answer, the number the exception
    // (the address that SEND "REGISTER" returns).
    bool showNumber = (operation.traits & kAnswersNumber) &&
                      (!(operation.traits & kOwesText) || outcome.answer != 0);
    if (showNumber) line += " = " + std::to_string(outcome.answer);
    if (operation.traits & kOwesText) line += " \"" + EscapeText(outcome.text) + "\"";
    if (ReadsRecord(operation.code) && outcome.error == kOk)
        line += " [" + EscapeText(TrimTrailingBlanks(file.declaration().RecordText())) + "]";
    line += '\n';
    std::fputs(line.c_str(), output_);
    return true;
}
