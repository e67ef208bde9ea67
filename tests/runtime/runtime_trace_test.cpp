// The trace log lines that _drv_TraceOp writes: what a line tells, the record
// details, and the two ways to the log (per line, or through the host's handle).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/open_modes.h"

namespace {

using namespace testing_support::open_modes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    EXPECT_EQ(from, text.size()) << "every line ends with CR LF";
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        logName_ = dir_.File("trace.log");
        record_ = std::string("Smith \"J\"\t\xFC") + std::string(8, ' ');
        block_.fileName = fileName_.data();
        block_.traceOn = 1;
        block_.traceFileName = logName_.data();
        block_.recordBuffer = record_.data();
        block_.recordLength = uint32_t(record_.size());
    }
    std::string Log() const { return ReadFile(logName_); }

    TempDir dir_;
    std::string logName_;
    std::string fileName_ = "orders.txt";
    std::string record_;
    Drv_FCB block_{};
};

TEST_F(TraceTest, LineTellsTimeFileOperationKeyOutcomeAndDuration) {
    Drv_KCB key{};
    key.keyName = "BYDATE";
    _drv_TraceOp(&block_, &key, "ASCII", 0x18, kErrNoRecord, 123);
    const auto lines = Lines(Log());
    ASSERT_EQ(lines.size(), 1u);
    const std::regex shape(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d \[ASCII\] file "orders\.txt" NEXT key "BYDATE": )"
        R"(error 33 \(Record not available\), 1\.23 s)");
    EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
}

TEST_F(TraceTest, OperationsAndOutcomesAsAPersonReadsThem) {
    struct Case {
        int32_t operation;
        int32_t error;
        uint32_t elapsed;
        const char* tail;  // the line after the time
    };
    const Case cases[] = {
        {0x19, 0, 0, R"([ASCII] file "orders.txt" OPEN: ok, 0.00 s)"},
        {0x2B, -1, 7, R"([ASCII] file "orders.txt" SET_POINTER: ok (nothing posted), 0.07 s)"},
        {0x31, kErrNotSupported, 100,
         R"([ASCII] file "orders.txt" operation 0x31: error 80 (Function not supported by the driver), 1.00 s)"},
        {0x68, 0, 4567, R"([ASCII] file "orders.txt" CLOSE_DETACH: ok, 45.67 s)"},
    };
    for (const Case& c : cases) _drv_TraceOp(&block_, nullptr, "ASCII", c.operation, c.error, c.elapsed);
    const auto lines = Lines(Log());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_GT(lines[i].size(), 23u);
        EXPECT_EQ(lines[i].substr(23), cases[i].tail);
    }
}

// Every part of a line that can take another form: names that need escaping
// or are missing, a key named by its label, codes without a message or a
// name, the largest duration, names and records longer than any usual line.
TEST_F(TraceTest, EachPartOfALineInEveryForm) {
    const std::string longName = std::string(300, 'n') + "\x01\"\\" + std::string(300, '\xE9');
    const std::string longNameQuoted =
        "\"" + std::string(300, 'n') + R"(\x01\"\\)" + [] {
            std::string s;
            for (int i = 0; i < 300; ++i) s += "\\xE9";
            return s;
        }() + "\"";
    const std::string bigRecord = std::string(2000, '\x7F') + "z" + std::string(50, ' ');
    std::string bigRecordQuoted;
    for (int i = 0; i < 2000; ++i) bigRecordQuoted += "\\x7F";
    struct Case {
        const char* what;
        const char* driver;
        const char* fileName;  // null: the block has none
        const char* keyName;   // both null with hasKey: a key without a name
        const char* keyLabel;
        bool hasKey;
        int32_t operation;
        int32_t error;
        uint32_t elapsed;
        std::string tail;  // the line after the time, without its CR LF
    };
    const Case cases[] = {
        {"no driver name", nullptr, "a.txt", nullptr, nullptr, false, 0x18, 0, 5,
         R"([?] file "a.txt" NEXT: ok, 0.05 s)"},
        {"no file name", "ASCII", nullptr, nullptr, nullptr, false, 0x19, 0, 0,
         R"([ASCII] file (no name) OPEN: ok, 0.00 s)"},
        {"empty file name", "ASCII", "", nullptr, nullptr, false, 0x19, 0, 0,
         R"([ASCII] file "" OPEN: ok, 0.00 s)"},
        {"escaped file name", "ASCII", "a \"b\"\\c\x7F\x1F~", nullptr, nullptr, false, 0x07, 0, 9,
         R"([ASCII] file "a \"b\"\\c\x7F\x1F~" CLOSE: ok, 0.09 s)"},
        {"key by name", "ASCII", "a.txt", "BYDATE", "label", true, 0x18, 0, 10,
         R"([ASCII] file "a.txt" NEXT key "BYDATE": ok, 0.10 s)"},
        {"key by label", "ASCII", "a.txt", "", "K\t1", true, 0x18, 0, 10,
         R"([ASCII] file "a.txt" NEXT key "K\x091": ok, 0.10 s)"},
        {"key without name", "ASCII", "a.txt", nullptr, nullptr, true, 0x18, 0, 10,
         R"([ASCII] file "a.txt" NEXT key (no name): ok, 0.10 s)"},
        {"code without a message", "ASCII", "a.txt", nullptr, nullptr, false, 0x18, 12345, 99,
         R"([ASCII] file "a.txt" NEXT: error 12345 (Error 12345), 0.99 s)"},
        {"negative code", "ASCII", "a.txt", nullptr, nullptr, false, 0x18, -2147483647 - 1, 100,
         R"([ASCII] file "a.txt" NEXT: error -2147483648 (Error -2147483648), 1.00 s)"},
        {"operation without a name", "ASCII", "a.txt", nullptr, nullptr, false, 0x7FFFFFFF, 0, 0,
         R"([ASCII] file "a.txt" operation 0x7FFFFFFF: ok, 0.00 s)"},
        {"negative operation", "ASCII", "a.txt", nullptr, nullptr, false, -1, 0, 0,
         R"([ASCII] file "a.txt" operation 0xFFFFFFFF: ok, 0.00 s)"},
        {"longest duration", "ASCII", "a.txt", nullptr, nullptr, false, 0x18, 0, 4294967295u,
         R"([ASCII] file "a.txt" NEXT: ok, 42949672.95 s)"},
        {"duration of whole seconds", "ASCII", "a.txt", nullptr, nullptr, false, 0x18, 0, 1000000,
         R"([ASCII] file "a.txt" NEXT: ok, 10000.00 s)"},
        {"long file name", "ASCII", longName.c_str(), nullptr, nullptr, false, 0x18, 0, 1,
         "[ASCII] file " + longNameQuoted + " NEXT: ok, 0.01 s"},
    };
    for (const Case& c : cases) {
        std::remove(logName_.c_str());
        block_.fileName = const_cast<char*>(c.fileName);  // the tracer only reads it
        Drv_KCB key{};
        key.keyName = c.keyName;
        key.keyLabel = c.keyLabel;
        _drv_TraceOp(&block_, c.hasKey ? &key : nullptr, c.driver, c.operation, c.error, c.elapsed);
        const auto lines = Lines(Log());
        ASSERT_EQ(lines.size(), 1u) << c.what;
        ASSERT_GT(lines[0].size(), 23u) << c.what;
        EXPECT_TRUE(std::regex_match(lines[0].substr(0, 23), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d )")))
            << c.what << ": " << lines[0];
        EXPECT_EQ(lines[0].substr(23), c.tail) << c.what;
    }

    // Records: trailing blanks left out, their length as the block gives it;
    // one of blanks only, and one far longer than a line.
    block_.fileName = fileName_.data();
    block_.traceDetails = 1;
    struct RecordCase {
        std::string record;
        std::string line;
    };
    RecordCase records[] = {
        {std::string(5, ' '), R"(  record (5 bytes): "")"},
        {"", R"(  record (0 bytes): "")"},
        {bigRecord, "  record (2051 bytes): \"" + bigRecordQuoted + "z\""},
    };
    for (RecordCase& r : records) {
        std::remove(logName_.c_str());
        block_.recordBuffer = r.record.data();
        block_.recordLength = uint32_t(r.record.size());
        _drv_TraceOp(&block_, nullptr, "ASCII", 0x01, 0, 0);
        const auto lines = Lines(Log());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(23), R"([ASCII] file "orders.txt" ADD: ok, 0.00 s)");
        EXPECT_EQ(lines[1], r.line);
    }
    std::remove(logName_.c_str());
    block_.recordBuffer = nullptr;
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x01, 0, 0);
    EXPECT_EQ(Lines(Log()).size(), 1u) << "no record buffer, no record line";
}

TEST_F(TraceTest, DetailsShowTheRecordAfterReadsAndForWrites) {
    block_.traceDetails = 1;
    const std::string recordLine = R"(  record (19 bytes): "Smith \"J\"\x09\xFC")";
    struct Case {
        int32_t operation;
        int32_t error;
        bool showsRecord;
    };
    const Case cases[] = {
        {0x18, 0, true},               // NEXT read a record
        {0x18, kErrNoRecord, false},   // a failed read has no record to show
        {0x42, -1, true},              // REGET
        {0x01, 0, true},               // ADD: what was written
        {0x1E, kErrAccessDenied, true},  // PUT refused: what the program asked to write
        {0x29, 0, false},              // SET touches no record
    };
    for (const Case& c : cases) {
        std::remove(logName_.c_str());
        _drv_TraceOp(&block_, nullptr, "ASCII", c.operation, c.error, 0);
        const auto lines = Lines(Log());
        ASSERT_EQ(lines.size(), c.showsRecord ? 2u : 1u) << c.operation;
        if (c.showsRecord) {
            EXPECT_EQ(lines[1], recordLine);
        }
    }
    block_.traceDetails = 0;
    std::remove(logName_.c_str());
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x18, 0, 0);
    EXPECT_EQ(Lines(Log()).size(), 1u);
}

TEST_F(TraceTest, LinesAreAppendedToWhatTheLogHolds) {
    WriteFile(logName_, "earlier line\r\n");
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x19, 0, 0);
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x07, 0, 0);
    const auto lines = Lines(Log());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_NE(lines[1].find(" OPEN: ok"), std::string::npos);
    EXPECT_NE(lines[2].find(" CLOSE: ok"), std::string::npos);
}

TEST_F(TraceTest, AHandleTheHostKeepsIsWrittenAtItsEndAndStaysOpen) {
    uint32_t handle = 0;
    ASSERT_EQ(__OsCreateFile(logName_.c_str(), &handle, 0), 0);
    uint32_t done = 0;
    ASSERT_EQ(__OsWriteFile(handle, 7, "first\r\n", &done), 0);
    ASSERT_EQ(__OsSeekFile(handle, 0, 0), 0);  // the tracer must find the end itself
    block_.traceHandle = handle;
    block_.traceFileName = nullptr;          // the handle alone names the log
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x18, 0, 0);
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x29, 0, 0);
    EXPECT_EQ(__OsWriteFile(handle, 6, "last\r\n", &done), 0);  // still open
    EXPECT_EQ(__OsCloseFile(handle), 0);
    const auto lines = Lines(Log());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_NE(lines[1].find(" NEXT: ok"), std::string::npos);
    EXPECT_NE(lines[2].find(" SET: ok"), std::string::npos);
    EXPECT_EQ(lines[3], "last");
}

// Without a handle kept open the log is opened for appending for each line:
// one write that the system puts at the end, wherever it is by then, with no
// asking for the length first (a seek and a write could land on a line that
// another process appended in between).
TEST_F(TraceTest, WithoutAKeptHandleEachLineIsOneAppendOfItsOwn) {
    WriteFile(logName_, "earlier\r\n");
    qk7::ResetPrimitiveCounts();
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x19, 0, 0);
    EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kOpen), 1u);
    EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kWrite), 1u);
    EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kStat), 0u) << "the length was asked before the write";
    EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kClose), 1u);
    uint32_t other = 0;  // another writer appends meanwhile
    ASSERT_EQ(__OsOpenFile(logName_.c_str(), &other, kReadWriteDenyNone), 0);
    uint32_t done = 0;
    ASSERT_EQ(__OsSeekFile(other, 0, 2), 0);
    ASSERT_EQ(__OsWriteFile(other, 7, "other\r\n", &done), 0);
    ASSERT_EQ(__OsCloseFile(other), 0);
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x07, 0, 0);
    const auto lines = Lines(Log());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_NE(lines[1].find(" OPEN: ok"), std::string::npos);
    EXPECT_EQ(lines[2], "other");
    EXPECT_NE(lines[3].find(" CLOSE: ok"), std::string::npos);
}

#if !defined(_WIN32)
// A write that the device cuts short leaves no piece of a line behind.
TEST_F(TraceTest, AShortAppendIsTakenBackToTheLastWholeLine) {
    WriteFile(logName_, "earlier\r\n");
    block_.traceDetails = 1;  // a read's line and its record line, in one write
    std::string record(300, 'x');  // the record line is the longer: half the write holds the first whole
    block_.recordBuffer = record.data();
    block_.recordLength = uint32_t(record.size());
    qk7::InjectSystemFault(qk7::SystemCall::kWrite, 1, qk7::SystemFault::kShort);
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x18, 0, 0);
    qk7::ClearFaults();
    const std::string log = Log();
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_NE(lines[1].find(" NEXT: ok"), std::string::npos) << "the whole first line stays";
}
#endif

TEST_F(TraceTest, NoLogNameAndNoHandleWritesNothing) {
    block_.traceFileName = nullptr;
    _drv_TraceOp(&block_, nullptr, "ASCII", 0x18, 0, 0);
    _drv_TraceOp(nullptr, nullptr, "ASCII", 0x18, 0, 0);
    EXPECT_FALSE(testing_support::FileExists(logName_));
}

}  // namespace
