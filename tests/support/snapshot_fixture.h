// A FILE over a small text file whose host keeps state for snapshots, with the
// statements a test needs: run an operation, read the next record, make,
// restore and discard snapshots, and see which FILE statements a call replayed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "file/ascii_file.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/open_modes.h"
#include "support/test_support.h"

namespace testing_support {

// Three records: "alpha" at pointer 1, "beta" at 8, "gamma" at 14.
inline constexpr const char* kThreeRecords = "alpha\r\nbeta\r\ngamma\r\n";

// The position text of a pointer: its 4 bytes, little-endian.
inline std::string Position(uint32_t pointer) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char(pointer >> (8 * i));
    return s;
}

class SnapshotFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qk7::ClearStringStack();
        path_ = dir_.File("records.txt");
        WriteFile(path_, kThreeRecords);
        file_ = Declare(path_);
        qk7::KeepSnapshotState(*file_, true);
    }
    void TearDown() override {
        qk7::RecordHostCalls(false);
        for (uint32_t s : snapshots_) (void)file_->Send(op::kDiscardSnapshot, {s});
        file_.reset();
        qk7::ClearStringStack();
    }
    static std::unique_ptr<qk7::FileDeclaration> Declare(const std::string& path) {
        qk7::FileSpec fileSpec;
        fileSpec.name = path;
        fileSpec.recordLength = 10;
        return std::make_unique<qk7::FileDeclaration>(fileSpec, &ASCII);
    }
    // One statement; its outcome is the error it posted.
    ErrorCode Run(int32_t operation, const std::vector<uint32_t>& arguments = {},
                  const std::vector<std::string>& texts = {}) {
        (void)file_->Send(operation, arguments, texts);  // the statement's error is what counts
        return _Vex$ErrCodeVal();
    }
    // NEXT; the record read with its trailing blanks removed, or "" when it failed.
    std::string Next() {
        if (Run(op::kNext) != kOk) return "";
        return Trimmed();
    }
    std::string Trimmed() const {
        const std::string r = file_->RecordText();
        const size_t end = r.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : r.substr(0, end + 1);
    }
    void OpenAtStart() {
        // Deny none: the length is asked again on every read.
        ASSERT_EQ(Run(op::kOpen, {uint32_t(kReadWriteDenyNone)}), kOk);
        ASSERT_EQ(Run(op::kSet), kOk);
    }
    uint32_t Snapshot() {
        const uint32_t s = file_->Send(op::kSnapshotState);
        if (s != 0) snapshots_.push_back(s);
        return s;
    }
    // Restores with the host calls recorded; the answer is the restore's own
    // (the replayed statements post errors of their own).
    ErrorCode Restore(uint32_t snapshot) {
        qk7::ClearRecordedHostCalls();
        qk7::RecordHostCalls(true);
        (void)file_->Send(op::kRestoreSnapshot, {snapshot});
        qk7::RecordHostCalls(false);
        return Block() != nullptr ? Block()->lastError : _Vex$ErrCodeVal();
    }
    // The FILE statements the last recorded call made, in order.
    static std::vector<std::string> Statements() {
        std::vector<std::string> statements;
        for (const std::string& call : qk7::RecordedHostCalls())
            if (call.rfind("Vex$FILE_", 0) == 0) statements.push_back(call);
        return statements;
    }
    AsciiFile* Block() { return file_->block()->driverState; }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<qk7::FileDeclaration> file_;
    std::vector<uint32_t> snapshots_;
};

}  // namespace testing_support
