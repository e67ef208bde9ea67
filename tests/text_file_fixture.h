// An AsciiFile built by hand over one file of a TempDir, set up as OPEN leaves
// it: a BufferedFile over lent memory, the record buffer, end of record CR LF,
// TAB 8, CLIP on, the flags the open mode gives. Handlers run on it directly.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/call.h"
#include "driver/operation_table.h"
#include "driver/registration.h"
#include "file/ascii_file.h"
#include "file/buffered_file.h"
#include "handlers/handlers.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "test_support.h"

namespace testing_support {

inline constexpr int32_t kDenyNone = 0x42;   // read/write, deny none: shared, unbuffered
inline constexpr int32_t kDenyAll = 0x12;    // read/write, deny all: buffered
inline constexpr int32_t kReadShared = 0x40; // reading only, deny none

struct TextFileOptions {
    bool buffered = false;
    uint32_t recordLength = 10;
    uint32_t bufferSize = 0;  // 0: 512, or twice the record length when larger
    int32_t mode = kDenyAll;  // flags only (shared, readOnly); the file is always opened read/write
    bool oem = false;         // the FILE's OEM attribute (needs the runtime's declaration)
};

// Guard bytes that follow the record buffer: a write must never copy them.
inline constexpr char kGuard[] = "####";
inline constexpr uint32_t kGuardLength = 4;

class TextFile {
public:
    TextFile(const TempDir& dir, const std::string& bytes, TextFileOptions options = {},
             const std::string& name = "text.txt")
        : path_(dir.File(name)), options_(options) {
        if (!FileExists(path_) || !bytes.empty()) WriteFile(path_, bytes);
        std::memset(static_cast<void*>(&file), 0, sizeof(file));
        const uint32_t length = options.recordLength;
        if (options.oem) {
            qk7::FileSpec declared;
            declared.name = path_;
            declared.recordLength = length;
            declared.attributes = kDeclOem;
            declaration_ = std::make_unique<qk7::FileDeclaration>(declared, &ASCII);
            file.fileBlock = declaration_->block();
            file.recordBuffer = declaration_->record();
            file.attributes = kAttribOem;
            oemCopy_.assign(length, 0);
            file.oemCopy = oemCopy_.data();
        } else {
            record_.assign(length, ' ');
            record_.insert(record_.end(), kGuard, kGuard + kGuardLength);
            file.recordBuffer = record_.data();
        }
        file.recordLength = length;
        SetEndOfRecord("\r\n");
        file.tabSize = 8;
        file.clip = 1;
        uint32_t size = options.bufferSize;
        if (size == 0) size = 2 * length > 512 ? 2 * length : 512;
        memory_.assign(size, 0);
        bf.Init();
        openError = bf.Open(path_.c_str(), 0x42);
        (void)bf.SetBuffer(options.buffered ? BufferedFile::Mode::kOn : BufferedFile::Mode::kOff,
                           memory_.data(), size);
        file.bufferedFile = &bf;
        SetFlag(file, kQuickScan, options.buffered);
        SetFlag(file, kShared, (options.mode & 0xF0) == 0x40);
        SetFlag(file, kReadOnly, (options.mode & 3) == 0);
        file.fileLength = bf.Length();
        file.stateFlags = kStateOpen;
    }
    ~TextFile() {
        (void)bf.Flush();  // whatever a test left pending; the file is thrown away
        bf.Release();
        _free(file.positionArgument);  // RESET allocates it from the host heap
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void SetEndOfRecord(const std::string& bytes) {
        endOfRecord_.assign(bytes.begin(), bytes.end());
        file.endOfRecord = endOfRecord_.data();
        file.endOfRecordLength = uint32_t(bytes.size());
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
        return record_.empty() || std::memcmp(record_.data() + file.recordLength, kGuard, kGuardLength) == 0;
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

    AsciiFile file;
    BufferedFile bf;
    Call call{};
    ErrorCode openError = 0;

private:
    std::string path_;
    TextFileOptions options_;
    std::vector<char> record_;
    std::vector<char> memory_;
    std::vector<char> endOfRecord_;
    std::vector<char> oemCopy_;
    std::vector<uint32_t> arguments_;
    std::string text_;
    std::unique_ptr<qk7::FileDeclaration> declaration_;
};

// A position string: the pointer's 4 bytes, little-endian.
inline std::string PositionOf(uint32_t pointer) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char(pointer >> (8 * i));
    return s;
}

}  // namespace testing_support
