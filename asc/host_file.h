// One FILE that asc declares through the runtime and drives through the
// driver's entry, with the error of each operation made visible.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/driver_registration.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"

struct FileSetup {
    std::string path;       // the name the driver opens
    std::string shownName;  // the name messages use; empty: path
    uint32_t recordLength = 1024;
    std::string driverString;
    std::string owner;
    bool create = false;  // the FILE carries the create attribute
    bool oem = false;     // the FILE carries the OEM attribute
    // Text fields of the record; empty: one text field over the whole record.
    std::vector<std::pair<std::string, uint32_t>> fields;
    std::vector<qk7::KeySpec> keys;
};

// What one operation gave back.
struct Outcome {
    ErrorCode error = kOk;
    uint32_t answer = 0;  // the entry's return value
    std::string text;     // the text answer of an operation that owes one
};

// Used from the thread that made it: its operations clear and read that
// thread's error state in place (qk7::ErrorPlacesOfThisThread).
class HostFile {
public:
    HostFile(const FileSetup& setup, DriverEntry entry);

    const std::string& path() const { return path_; }  // as messages name it
    qk7::FileDeclaration& declaration() { return declaration_; }
    char* record() { return declaration_.record(); }
    uint32_t recordLength() const { return declaration_.recordLength(); }
    // Declared with the OEM attribute: the driver converts the whole record.
    bool oem() const { return oem_; }
    // Whether a trace log shows the record of each operation (the details of
    // the trace, as the open FILE has them).
    bool tracesRecords() {
        const auto* block = reinterpret_cast<const Drv_FCB*>(declaration_.block()->driverState);
        return block != nullptr && block->traceDetails != 0;
    }

    // Sends an operation that takes no string: the entries given, the rest
    // of the argument list zero. A text that the operation owes is taken off
    // the string stack and dropped. Allocates nothing.
    [[nodiscard]] ErrorCode Send(int32_t operation, std::initializer_list<uint32_t> arguments = {},
                                 uint32_t* answer = nullptr);

    // Sends an operation that takes nothing, owes no text and only reads the
    // driver's state (POINTER; BYTES under the host's state bit), so it posts
    // no error: the error and system reason are not cleared or read, which
    // Send does for every operation. Answers the entry's value.
    [[nodiscard]] uint32_t Ask(int32_t operation);

    // Sends any operation: texts pushed in the order given (the last lies on
    // top and is the one the driver pops first), the owed text popped into
    // the outcome.
    Outcome SendWithTexts(int32_t operation, const std::vector<uint32_t>& arguments,
                          const std::vector<std::string>& texts);

    // Send, and on failure report "asc: <path>: <operation>: <code> <message>".
    [[nodiscard]] ErrorCode SendReported(int32_t operation, std::initializer_list<uint32_t> arguments = {},
                                         uint32_t* answer = nullptr);

    // Reports a failure of operation on this file.
    void Report(int32_t operation, ErrorCode error) const;

private:
    // Clears the error, the error file and the system reason, as
    // Vex$clearerror and ForgetSystemReason do, before an operation.
    void ClearError() {
        *errors_.code = 0;
        *errors_.file = nullptr;
        *errors_.systemError = 0;
    }

    // Why the driver refused with 5 where no system call failed: a deny-none
    // FILE read unbuffered refreshes its length for every record and serves
    // files below 2 GiB only. Empty when that is not the case.
    std::string LimitReason(ErrorCode error) const;

    std::string path_;
    std::string openedPath_;  // the name the driver opens
    uint32_t openMode_ = 0;   // the mode of the last OPEN sent
    bool oem_;
    qk7::FileDeclaration declaration_;
    qk7::ThreadErrorPlaces errors_;
};
