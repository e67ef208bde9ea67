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
// for appending while the FILE traces (trace_log_keeper.cpp): one write at
// the end of the log per operation, made before the operation answers. So
// the log holds every operation that has answered, in the order they ran
// across all FILEs of the process, and keeps them when the process is killed
// or aborts right after; a full device cuts it behind a whole line
// (append_handle.h). A handle that someone else put there is written at its
// end (a seek, then one write). Without a handle the log is opened for
// appending, written with one write and closed again. Either way lines of
// several FILEs and processes sharing one log do not mix. A log that cannot
// be written loses the line: the operation's result never depends on
// tracing.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "files/append_handle.h"
#include "core/detail.h"
#include "host/host_errors.h"
#include "host/operations.h"

namespace {

// A line is made in place, in room sized beforehand for its longest form
// (MostBytes): no allocation and no formatting library for the lines of a
// traced copy, which are almost all alike. Each Put writes at `at` and
// returns where the line goes on.

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* PutText(char* at, const char* text, size_t length) {
    std::memcpy(at, text, length);
    return at + length;
}

template <size_t N>
char* PutLiteral(char* at, const char (&text)[N]) {
    return PutText(at, text, N - 1);
}

char* PutNumber(char* at, uint32_t value) {
    char digits[10];
    char* first = digits + sizeof digits;
    do {
        *--first = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return PutText(at, first, size_t(digits + sizeof digits - first));
}

char* PutSigned(char* at, int32_t value) {
    if (value >= 0) return PutNumber(at, uint32_t(value));
    *at++ = '-';
    return PutNumber(at, 0u - uint32_t(value));
}

// Two digits of a value below 100.
char* PutTwoDigits(char* at, unsigned value) {
    at[0] = char('0' + value / 10);
    at[1] = char('0' + value % 10);
    return at + 2;
}

// Bytes that stand for themselves in a quoted text: printable ASCII but the
// quote and the backslash.
constexpr auto kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte) plain[size_t(byte)] = byte != '"' && byte != '\\';
    return plain;
}();

// The quote and backslash escaped, bytes outside printable ASCII as \xNN:
// at most 4 bytes for each of length, and the 2 quotes.
char* PutQuoted(char* at, const char* text, size_t length) {
    *at++ = '"';
    const auto* byte = reinterpret_cast<const unsigned char*>(text);
    const auto* end = byte + length;
    while (byte != end) {
        const unsigned char b = *byte++;
        if (kPlainBytes[b]) {
            *at++ = char(b);
        } else if (b == '"' || b == '\\') {
            at[0] = '\\';
            at[1] = char(b);
            at += 2;
        } else {
            at[0] = '\\';
            at[1] = 'x';
            at[2] = kHexDigits[b >> 4];
            at[3] = kHexDigits[b & 0xF];
            at += 4;
        }
    }
    *at++ = '"';
    return at;
}

constexpr size_t QuotedMost(size_t length) { return 4 * length + 2; }

// Local time with hundredths, "2026-12-22 15:51:23.45". The date and the
// second are worked out once a second per thread: localtime and formatting
// cost more than all the rest of a line.
struct FormattedSecond {
    time_t second = -1;
    char text[32]{};  // room for any year's date and the terminating zero
    size_t length = 0;
};
constexpr size_t kTimeBytes = sizeof FormattedSecond::text + 3;  // at most, with ".45"

// Every thread's own, constant-initialised, so that a use needs no guard.
// Its address is asked for once a line, out of line: in a shared library on
// a 32-bit build every use of a thread_local asks the loader again.
thread_local FormattedSecond thisThreadsSecond;
[[gnu::noinline]] FormattedSecond& ThisThreadsSecond() { return thisThreadsSecond; }

// The clock of the line's time. The coarse real-time clock is read from
// memory the kernel keeps up to date at every tick, where the precise one
// also reads and scales the processor's time stamp counter (about three
// times as long, and three clock readings go into every traced operation).
// Its tick (1 to 10 ms) is within the hundredth that the line shows; where
// the coarse clock is missing or ticks more slowly, the precise one serves.
clockid_t LineClock() {
#if defined(CLOCK_REALTIME_COARSE)
    static const clockid_t chosen = [] {
        timespec tick{};
        const bool fineEnough =
            clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0 && tick.tv_sec == 0 && tick.tv_nsec <= 10'000'000L;
        return fineEnough ? CLOCK_REALTIME_COARSE : CLOCK_REALTIME;
    }();
    return chosen;
#else
    return CLOCK_REALTIME;
#endif
}

char* PutTime(char* at) {
    timespec now{};
    clock_gettime(LineClock(), &now);
    FormattedSecond& formatted = ThisThreadsSecond();
    if (now.tv_sec != formatted.second) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        const int length =
            std::snprintf(formatted.text, sizeof formatted.text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        formatted.length = std::min(size_t(std::max(length, 0)), sizeof formatted.text - 1);
        formatted.second = now.tv_sec;
    }
    at = PutText(at, formatted.text, formatted.length);
    *at++ = '.';
    return PutTwoDigits(at, unsigned(uint32_t(now.tv_nsec) / 10'000'000u));
}

// What a line tells, with the lengths of its texts measured once: first for
// the room, then for writing.
struct LineParts {
    const char* driver;
    size_t driverLength;
    const char* fileName;  // null: "(no name)"
    size_t fileNameLength;
    const char* operationName;  // null: the code in hex
    size_t operationNameLength;
    bool hasKey;
    const char* keyName;  // null: "(no name)"
    size_t keyNameLength;
    const char* message;  // the error's message, when there is one to show
    size_t messageLength;
    const char* record;  // the record line's bytes, trailing blanks left out; null: no record line
    size_t recordLength;
};

LineParts PartsOf(const Drv_FCB& file, const Drv_KCB* key, const char* driverName, int32_t operation,
                  int32_t error) {
    LineParts parts{};
    parts.driver = driverName != nullptr ? driverName : "?";
    parts.driverLength = std::strlen(parts.driver);
    parts.fileName = file.fileName;
    if (file.fileBlock != nullptr && (file.fileBlock->hostByte & qk7::detail::kTraceNameGiven) != 0)
        if (const char* shown = qk7::detail::TraceNameOf(file.fileBlock)) parts.fileName = shown;
    if (parts.fileName != nullptr) parts.fileNameLength = std::strlen(parts.fileName);
    parts.operationName = op::HostName(operation);
    if (parts.operationName != nullptr) parts.operationNameLength = std::strlen(parts.operationName);
    parts.hasKey = key != nullptr;
    if (key != nullptr) {
        parts.keyName = key->keyName != nullptr && *key->keyName != 0 ? key->keyName : key->keyLabel;
        if (parts.keyName != nullptr) parts.keyNameLength = std::strlen(parts.keyName);
    }
    const bool succeeded = error == 0 || error == -1;
    if (!succeeded) {
        parts.message = qk7::ErrorMessage(error);
        if (parts.message != nullptr) parts.messageLength = std::strlen(parts.message);
    }
    if (file.traceDetails != 0 && file.recordBuffer != nullptr &&
        ((succeeded && op::HasFact(operation, op::kReadsRecord)) || op::HasFact(operation, op::kWritesRecord))) {
        parts.record = file.recordBuffer;
        size_t length = file.recordLength;
        while (length > 0 && file.recordBuffer[length - 1] == ' ') --length;
        parts.recordLength = length;
    }
    return parts;
}

// The longest the lines of parts can be, counted by the pieces FormatTrace
// writes in the same order.
size_t MostBytes(const LineParts& parts) {
    size_t most = kTimeBytes + 2 + parts.driverLength + 7;                   // time " [" driver "] file "
    most += parts.fileName != nullptr ? QuotedMost(parts.fileNameLength) : 9;  // or "(no name)"
    most += 1 + (parts.operationName != nullptr ? parts.operationNameLength : 20);  // "operation 0x" and 8
    if (parts.hasKey) most += 5 + (parts.keyName != nullptr ? QuotedMost(parts.keyNameLength) : 9);
    most += 2 + 19 + 6 + 11 + 2 + parts.messageLength + 1;  // ": ok (nothing posted)" or ": error -N (" message ")"
    most += 2 + 10 + 1 + 2 + 4;                               // ", " seconds "." hundredths " s\r\n"
    if (parts.record != nullptr) most += 10 + 10 + 9 + QuotedMost(parts.recordLength) + 2;
    return most;
}

// Writes the line (and the record line) at line, which has MostBytes(parts)
// of room; returns its end.
char* FormatTrace(char* line, const LineParts& parts, int32_t operation, int32_t error, uint32_t elapsed,
                  uint32_t recordLength) {
    char* at = PutTime(line);
    at = PutLiteral(at, " [");
    at = PutText(at, parts.driver, parts.driverLength);
    at = PutLiteral(at, "] file ");
    at = parts.fileName != nullptr ? PutQuoted(at, parts.fileName, parts.fileNameLength)
                                   : PutLiteral(at, "(no name)");
    *at++ = ' ';
    if (parts.operationName != nullptr) {
        at = PutText(at, parts.operationName, parts.operationNameLength);
    } else {
        at = PutLiteral(at, "operation 0x");
        const auto code = uint32_t(operation);
        int shift = 28;
        while (shift > 0 && (code >> shift) == 0) shift -= 4;
        for (; shift >= 0; shift -= 4) *at++ = kHexDigits[(code >> shift) & 0xF];
    }
    if (parts.hasKey) {
        at = PutLiteral(at, " key ");
        at = parts.keyName != nullptr ? PutQuoted(at, parts.keyName, parts.keyNameLength)
                                      : PutLiteral(at, "(no name)");
    }
    at = PutLiteral(at, ": ");
    if (error == 0) {
        at = PutLiteral(at, "ok");
    } else if (error == -1) {
        at = PutLiteral(at, "ok (nothing posted)");
    } else {
        at = PutLiteral(at, "error ");
        at = PutSigned(at, error);
        if (parts.messageLength != 0) {
            at = PutLiteral(at, " (");
            at = PutText(at, parts.message, parts.messageLength);
            *at++ = ')';
        }
    }
    at = PutLiteral(at, ", ");
    at = PutNumber(at, elapsed / 100);
    *at++ = '.';
    at = PutTwoDigits(at, elapsed % 100);
    at = PutLiteral(at, " s\r\n");
    if (parts.record != nullptr) {
        at = PutLiteral(at, "  record (");
        at = PutNumber(at, recordLength);
        at = PutLiteral(at, " bytes): ");
        at = PutQuoted(at, parts.record, parts.recordLength);
        at = PutLiteral(at, "\r\n");
    }
    return at;
}

// One write at the end of the log, before the operation answers (see the
// head of this file).
void WriteThroughHandle(uint32_t handle, const char* text, uint32_t length) {
    uint32_t done = 0;
    // A failed write loses this line only; there is nobody to tell.
    if (const std::shared_ptr<qk7::os::OpenFile> file = qk7::os::FindHandle(handle); file != nullptr && file->appends) {
        std::lock_guard<std::mutex> inUse(file->use);
        (void)qk7::os::AppendThrough(*file, text, length, &done);
        return;
    }
    (void)__OsSeekFile(handle, 0, 2);
    (void)__OsWriteFile(handle, length, text, &done);
}

}  // namespace

extern "C" void _drv_TraceOp(Drv_FCB* file, Drv_KCB* key, const char* driverName, int32_t operation, int32_t error,
                             uint32_t elapsed) {
    qk7::detail::Record("_drv_TraceOp");
    if (file == nullptr) return;
    qk7::detail::KeepTraceLog(file);
    if (file->traceHandle == 0 && (file->traceFileName == nullptr || *file->traceFileName == 0)) return;
    const LineParts parts = PartsOf(*file, key, driverName, operation, error);
    // Room for the common line on the stack; long names and records get theirs
    // from the heap.
    char stackRoom[512];
    std::unique_ptr<char[]> heapRoom;
    const size_t most = MostBytes(parts);
    char* line = stackRoom;
    if (most > sizeof stackRoom) {
        heapRoom.reset(new (std::nothrow) char[most]);
        if (heapRoom == nullptr) return;  // the line is lost, as to a full disk
        line = heapRoom.get();
    }
    const char* end = FormatTrace(line, parts, operation, error, elapsed, file->recordLength);
    const auto length = size_t(end - line);
    if (file->traceHandle != 0)
        WriteThroughHandle(file->traceHandle, line, uint32_t(length));
    else
        (void)qk7::os::AppendToName(file->traceFileName, line, uint32_t(length));  // lost to a log that cannot be written
}
