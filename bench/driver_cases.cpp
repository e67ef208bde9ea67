// The driver's cases: every operation goes through the registration
// record's entry, as the host sends it.
#include <cstring>

#include "bench/bench_cases.h"
#include "driver/operation_table.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"

namespace {

// Keeps a file declaration, the driver's entry and the argument array together for as long as a
// case runs. Send is for single operations and answers their error; SendFast leaves clearing and
// reading the error to the loop.
class BenchFile {
public:
    BenchFile(const BenchContext& context, const std::string& path, const std::string& driverString, bool create,
              uint32_t recordLength = kBenchRecordLength)
        : declaration_(Declared(path, driverString, create, recordLength), context.entry), entry_(context.entry) {}

    // The error is cleared before the call, so the value answered belongs to this operation and
    // not to an earlier one.
    ErrorCode Send(int32_t operation, uint32_t argument = 0) {
        arguments_[0] = argument;
        Vex$clearerror();
        (void)entry_(operation, declaration_.block(), arguments_);  // these operations answer no number
        return qk7::CurrentError();
    }
    // The hot loop's send: the error is read by the caller, which cleared it once.
    void SendFast(int32_t operation) { (void)entry_(operation, declaration_.block(), arguments_); }
    char* record() { return declaration_.record(); }

private:
    static qk7::FileSpec Declared(const std::string& path, const std::string& driverString, bool create,
                                  uint32_t recordLength) {
        qk7::FileSpec fileSpec;
        fileSpec.name = path;
        fileSpec.driverString = driverString;
        fileSpec.recordLength = recordLength;
        if (create) fileSpec.attributes = kDeclCreate;
        return fileSpec;
    }

    qk7::FileDeclaration declaration_;
    DriverEntry entry_;
    // SendFast passes these as the last Send left them.
    uint32_t arguments_[4] = {};
};

std::string Failed(const char* operation, ErrorCode error) {
    return std::string(operation) + " answered " + std::to_string(error) + " " + qk7::ErrorMessage(error);
}

}  // namespace

// Sends OPEN, SET, NEXT until no record is left, and CLOSE, all within the measured time. A failed
// OPEN returns at once with seconds still 0; a failed SET skips the loop through m.error but still
// reaches CLOSE.
Measurement DriverRead(const BenchContext& context, uint32_t mode, const std::string& driverString) {
    Measurement m;
    BenchFile file(context, context.input, driverString, false, context.recordLength);
    double start = Now();
    if (ErrorCode e = file.Send(op::kOpen, mode); e != kOk) {
        m.error = Failed("OPEN", e);
        return m;
    }
    if (ErrorCode e = file.Send(op::kSet); e != kOk) m.error = Failed("SET", e);
    uint64_t checksum = 0;
    // SendFast does not clear the error, so the loop below relies on this and must stop at the
    // first error it sees.
    Vex$clearerror();
    qk7::ResetPrimitiveCounts();  // the calls per record are the loop's own
    while (m.error.empty()) {
        file.SendFast(op::kNext);
        ErrorCode e = qk7::CurrentError();
        // Running out of records is the normal end and leaves m.error empty.
        if (e == kErrNoRecord) break;
        if (e != kOk) {
            m.error = Failed("NEXT", e);
            break;
        }
        // The sum makes the loop use a byte of every record; a sum of 0 fails the case at the end.
        checksum += uint8_t(file.record()[0]);
        if (++m.records == 1) m.firstCalls = qk7::SystemCallCount();
    }
    m.countsCalls = m.records > 0;
    // Taken before CLOSE is sent, so the calls that CLOSE makes are not counted.
    m.systemCalls = qk7::SystemCallCount() - m.firstCalls;
    // With 1,000 records the loop sends 1,001 NEXTs, and 1,000 of them come after the first.
    m.operations = m.records;  // after the first, with the NEXT that answered 33
    // CLOSE is sent even after a failed NEXT, but its error does not replace the earlier one.
    if (ErrorCode e = file.Send(op::kClose); e != kOk && m.error.empty()) m.error = Failed("CLOSE", e);
    m.seconds = Now() - start;
    if (checksum == 0 && m.records > 0) m.error = "the records read were blank";
    return m;
}

// Sends CREATE, OPEN, one ADD per line and CLOSE within the measured time, then compares the size
// of the file with what the lines should give.
Measurement DriverWrite(const BenchContext& context, uint32_t mode) {
    Measurement m;
    std::string path = context.directory + "/driver-add.txt";
    BenchFile file(context, path, "", true);
    double start = Now();
    if (ErrorCode e = file.Send(op::kCreate); e != kOk) {
        m.error = Failed("CREATE", e);
        return m;
    }
    if (ErrorCode e = file.Send(op::kOpen, mode); e != kOk) {
        m.error = Failed("OPEN", e);
        return m;
    }
    Vex$clearerror();
    qk7::ResetPrimitiveCounts();  // the calls per record are the loop's own
    char* record = file.record();
    for (std::string_view line : context.data->lines) {
        size_t n = line.size() < kBenchRecordLength ? line.size() : kBenchRecordLength;
        std::memcpy(record, line.data(), n);
        // The same record area serves every line, so the rest must be blanked: a line of 30
        // characters after one of 80 would otherwise keep 50 old ones.
        std::memset(record + n, ' ', kBenchRecordLength - n);
        file.SendFast(op::kAdd);
        if (ErrorCode e = qk7::CurrentError(); e != kOk) {
            m.error = Failed("ADD", e);
            break;
        }
        if (++m.records == 1) m.firstCalls = qk7::SystemCallCount();
    }
    // Two records are the least that leave an ADD after the first, so that operations is not zero
    // when the counts are used.
    m.countsCalls = m.records > 1;
    m.systemCalls = qk7::SystemCallCount() - m.firstCalls;
    m.operations = m.records - 1;
    if (ErrorCode e = file.Send(op::kClose); e != kOk && m.error.empty()) m.error = Failed("CLOSE", e);
    m.seconds = Now() - start;
    int64_t expected = int64_t(ExpectedBytes(*context.data, kBenchRecordLength, 2));
    // Runs after the clock has stopped. A file that cannot be examined gives -1, which never
    // equals the expected size.
    if (m.error.empty() && FileBytes(path) != expected)
        m.error = "the file written has " + std::to_string(FileBytes(path)) + " bytes, not " + std::to_string(expected);
    return m;
}
