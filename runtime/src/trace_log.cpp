// _drv_TraceOp: one line of the trace log per operation, for a person to read.
//
//   2026-12-22 15:51:23.45 [ASCII] file "orders.txt" NEXT key "BYDATE": ok, 0.02 s
//   2026-12-22 15:51:23.47 [ASCII] file "orders.txt" NEXT: error 33 (record not available), 0.00 s
//     record (80 bytes): "4711 Smith  \t\x81ber"
//
// Local time with hundredths, the driver, the file's name, the operation (its
// name, or its code in hex when the runtime has no name for it), the key when
// the operation named one, the outcome with the error's message, and the time
// the operation took. With traceDetails set, a second line shows the record
// after a successful read and for every write (what the program asked to write,
// whatever the outcome): bytes outside printable ASCII as \xNN, the quote and
// backslash escaped, trailing blanks left out. Lines end with CR LF.
//
// The line goes through the block's traceHandle, which the host keeps open
// for appending while the FILE traces (trace_log_keeper.cpp): whole lines
// gathered and written at the end in one system call (append_handle.h says
// when they go). A handle that someone else put there is
// written at its end (a seek, then one write). Without a handle the log is
// opened for appending, written with one write and closed again. Either way
// lines of several FILEs and processes sharing one log do not mix. A log that
// cannot be written loses the line: the operation's result never depends on
// tracing.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>

#include "append_handle.h"
#include "detail.h"
#include "host/host_errors.h"
#include "qk7run/operations.h"

namespace {

// Local time with hundredths, "2026-12-22 15:51:23.45". The date and the
// second are worked out once a second per thread: localtime and formatting
// cost more than all the rest of a line.
void AppendTime(std::string& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    thread_local time_t formattedSecond = -1;
    thread_local char second[32];
    if (now.tv_sec != formattedSecond) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        std::snprintf(second, sizeof second, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        formattedSecond = now.tv_sec;
    }
    line += second;
    const long hundredths = now.tv_nsec / 10'000'000L;
    line += '.';
    line += char('0' + hundredths / 10);
    line += char('0' + hundredths % 10);
}

void AppendNumber(std::string& line, uint32_t value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, size_t(end - digits));
}

void AppendQuoted(std::string& line, const char* text, size_t length) {
    line += '"';
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            line += '\\';
            line += char(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            line += char(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            line += escaped;
        }
    }
    line += '"';
}

void AppendQuoted(std::string& line, const char* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    AppendQuoted(line, text, length);
}

void AppendOutcome(std::string& line, int32_t error) {
    if (error == 0) {
        line += "ok";
    } else if (error == -1) {
        line += "ok (nothing posted)";
    } else {
        line += "error " + std::to_string(error);
        const char* message = qk7::ErrorMessage(error);
        if (message != nullptr && *message != 0) {
            line += " (";
            line += message;
            line += ')';
        }
    }
}

void AppendRecord(std::string& line, const Drv_FCB& file) {
    if (file.recordBuffer == nullptr) return;
    size_t length = file.recordLength;
    while (length > 0 && file.recordBuffer[length - 1] == ' ') --length;
    line += "  record (" + std::to_string(file.recordLength) + " bytes): ";
    AppendQuoted(line, file.recordBuffer, length);
    line += "\r\n";
}

std::string FormatTrace(const Drv_FCB& file, const Drv_KCB* key, const char* driverName, int32_t operation,
                        int32_t error, uint32_t elapsed) {
    std::string line;
    line.reserve(160);
    AppendTime(line);
    line += " [";
    line += driverName != nullptr ? driverName : "?";
    line += "] file ";
    if (file.fileName != nullptr)
        AppendQuoted(line, file.fileName);
    else
        line += "(no name)";
    line += ' ';
    if (const char* name = qk7::OperationName(operation)) {
        line += name;
    } else {
        char code[24];
        std::snprintf(code, sizeof code, "operation 0x%X", unsigned(operation));
        line += code;
    }
    if (key != nullptr) {
        line += " key ";
        const char* keyName = key->keyName != nullptr && *key->keyName != 0 ? key->keyName : key->keyLabel;
        if (keyName != nullptr)
            AppendQuoted(line, keyName);
        else
            line += "(no name)";
    }
    line += ": ";
    AppendOutcome(line, error);
    line += ", ";
    AppendNumber(line, elapsed / 100);
    line += '.';
    line += char('0' + elapsed % 100 / 10);
    line += char('0' + elapsed % 10);
    line += " s\r\n";
    const bool succeeded = error == 0 || error == -1;
    if (file.traceDetails != 0 &&
        ((succeeded && qk7::HasFact(operation, qk7::kReadsRecord)) || qk7::HasFact(operation, qk7::kWritesRecord)))
        AppendRecord(line, file);
    return line;
}

// Lines of record reads and writes and other quiet operations may wait to be
// written with the next ones; an operation that opens or closes a file, a
// FLUSH and any error (but the end of the records) sends them at once, so a
// person watching the log sees them.
bool SendsAtOnce(int32_t operation, int32_t error) {
    if (error != 0 && error != -1 && error != kErrNoRecord) return true;
    return operation == qk7::hostop::kFlush || qk7::HasFact(operation, qk7::kOpensFile) ||
           qk7::HasFact(operation, qk7::kClosesFile);
}

void WriteThroughHandle(uint32_t handle, const std::string& text, bool atOnce) {
    uint32_t done = 0;
    // A failed seek or write loses this line only; there is nobody to tell.
    if (const std::shared_ptr<qk7::os::OpenFile> file = qk7::os::FindHandle(handle); file != nullptr && file->appends) {
        std::lock_guard<std::mutex> inUse(file->use);
        (void)qk7::os::AppendThrough(*file, text.data(), uint32_t(text.size()), &done);
        if (atOnce) (void)qk7::os::FlushGathered(*file);
        return;
    }
    (void)__OsSeekFile(handle, 0, 2);
    (void)__OsWriteFile(handle, uint32_t(text.size()), text.data(), &done);
}

void AppendToFile(const char* name, const std::string& text) {
    const int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write keeps the line whole in a log that others append to as well;
    // a short write loses the rest of the line, as a failed one loses all.
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

}  // namespace

extern "C" void _drv_TraceOp(Drv_FCB* file, Drv_KCB* key, const char* driverName, int32_t operation, int32_t error,
                             uint32_t elapsed) {
    qk7::detail::Record("_drv_TraceOp");
    if (file == nullptr) return;
    qk7::detail::KeepTraceLog(file);
    if (file->traceHandle == 0 && (file->traceFileName == nullptr || *file->traceFileName == 0)) return;
    const std::string text = FormatTrace(*file, key, driverName, operation, error, elapsed);
    if (file->traceHandle != 0)
        WriteThroughHandle(file->traceHandle, text, SendsAtOnce(operation, error));
    else
        AppendToFile(file->traceFileName, text);
}
