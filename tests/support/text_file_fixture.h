// An open text file over one file of a TempDir, made as a program makes one:
// a FILE declared through the runtime, attached and opened by the driver's
// own OPEN, so handlers run on exactly the state OPEN leaves. Handlers then
// run on it directly (Run), as the dispatcher would run them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call/call.h"
#include "driver/operation_table.h"
#include "call/registration.h"
#include "file/ascii_file.h"
#include "file/buffer_memory.h"
#include "file/buffered_file.h"
#include "file/options.h"
#include "handlers/handlers.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "support/open_modes.h"
#include "support/test_support.h"

namespace testing_support {

struct TextFileOptions {
    bool buffered = false;
    uint32_t recordLength = 10;
    uint32_t bufferSize = 0;           // 0: what OPEN gives the mode
    int32_t mode = kReadWriteDenyAll;  // the OPEN mode
    bool oem = false;                  // the FILE's OEM attribute
};

// Guard bytes that follow the record buffer: a write must never copy them.
inline constexpr char kGuard[] = "####";
inline constexpr uint32_t kGuardLength = 4;

class TextFile {
private:
    std::string path_;
    TextFileOptions options_;
    std::unique_ptr<qk7::FileDeclaration> declaration_;

public:
    TextFile(const TempDir& dir, const std::string& bytes, TextFileOptions options = {},
             const std::string& name = "text.txt")
        : path_(dir.File(name)),
          options_(options),
          declaration_(Declare(path_, bytes, options)),
          openError(Open()),
          file(*reinterpret_cast<AsciiFile*>(declaration_->block()->driverState)),
          bf(*file.bufferedFile) {
        SetBuffering();
    }
    // The FILE is closed and detached through the driver when the declaration goes.
    ~TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // The end of record, through the option language.
    void SetEndOfRecord(const std::string& bytes) {
        std::string option = "ENDOFRECORD=" + std::to_string(bytes.size());
        for (unsigned char c : bytes) option += "," + std::to_string(c);
        const char* answer = nullptr;
        int32_t answerLength = 0;
        (void)ApplyOption(file, option.c_str(), &answer, &answerLength);
        SetBuffering();  // a requested buffer stays the size asked for
    }
    // The record buffer, and the record with trailing blanks removed.
    std::string Record() const { return std::string(file.recordBuffer, file.recordLength); }
    std::string Trimmed() const {
        std::string r = Record();
        return r.substr(0, r.find_last_not_of(' ') + 1);
    }
    void Fill(const std::string& text) {
        std::memset(file.recordBuffer, ' ', file.recordLength);
        std::memcpy(file.recordBuffer, text.data(), std::min<size_t>(text.size(), size_t(file.recordLength)));
    }
    bool GuardIntact() const {
        return std::memcmp(file.recordBuffer + file.recordLength, kGuard, kGuardLength) == 0;
    }
    std::string Disk() const { return ReadFile(path_); }
    const std::string& path() const { return path_; }

    // Runs a handler as the dispatcher would, keeping the call for its answers.
    ErrorCode Run(OperationHandler handler, std::vector<uint32_t> arguments = {},
                  const std::string* text = nullptr) {
        arguments_ = std::move(arguments);
        call = Call{};
        call.file = &file;
        call.fileBlock = file.fileBlock;
        call.arguments = arguments_.empty() ? nullptr : arguments_.data();
        if (text != nullptr) {
            text_ = *text;
            call.text1.text = text_.data();
            call.text1.length = int32_t(text_.size());
        }
        return handler(call);
    }
    ErrorCode RunText(OperationHandler handler, const std::string& text) { return Run(handler, {}, &text); }

    ErrorCode openError;  // OPEN's answer
    AsciiFile& file;      // the driver's block, attached by OPEN
    BufferedFile& bf;     // its buffered file
    Call call{};

private:
    // The FILE, its record followed by guard bytes that the driver never sees
    // (the block's record length stops before them), and the file's bytes.
    static std::unique_ptr<qk7::FileDeclaration> Declare(const std::string& path, const std::string& bytes,
                                                         const TextFileOptions& options) {
        if (!FileExists(path) || !bytes.empty()) WriteFile(path, bytes);
        qk7::FileSpec fileSpec;
        fileSpec.name = path;
        fileSpec.recordLength = options.recordLength + kGuardLength;
        fileSpec.recordLengthOverride = options.recordLength;
        fileSpec.fields = qk7::TextFields({{"RECORD", options.recordLength}});
        if (options.oem) fileSpec.attributes = kDeclOem;
        auto declaration = std::make_unique<qk7::FileDeclaration>(fileSpec, &ASCII);
        std::memcpy(declaration->record() + options.recordLength, kGuard, kGuardLength);
        return declaration;
    }
    ErrorCode Open() {
        declaration_->Send(op::kOpen, {uint32_t(options_.mode)});
        const ErrorCode error = qk7::CurrentError();
        if (declaration_->block()->driverState == nullptr) std::abort();  // no block: nothing to test on
        return error;
    }
    // The buffering the test asked for. QUICKSCAN goes through the option
    // language; a buffer size other than OPEN's is installed by the driver's
    // own installer (the one FILEBUFFERS uses), unclamped, so that a test can
    // also reach a buffer too small for a record. The size is held against the
    // memory the buffer has, not the size FILEBUFFERS answers: ENDOFRECORD may
    // grow the memory and keep the answered size.
    void SetBuffering() {
        if (Has(file, kQuickScan) != options_.buffered) {
            const char* answer = nullptr;
            int32_t answerLength = 0;
            (void)ApplyOption(file, options_.buffered ? "QUICKSCAN=ON" : "QUICKSCAN=OFF", &answer, &answerLength);
        }
        if (options_.bufferSize != 0 && BufferMemorySize(file) != options_.bufferSize)
            (void)InstallBuffer(file, options_.bufferSize);
    }

    std::vector<uint32_t> arguments_;
    std::string text_;
};

// A position string: the pointer's 4 bytes, little-endian.
inline std::string PositionOf(uint32_t pointer) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char(pointer >> (8 * i));
    return s;
}

}  // namespace testing_support
