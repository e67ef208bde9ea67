#include "asc/line_writer.h"

#include <algorithm>
#include <cstring>

#include "asc/file_steps.h"
#include "asc/operation_names.h"
#include "asc/short_copy.h"

namespace {

// A batch holds at most this many bytes of lines.
constexpr size_t kBatchBytes = 64 * 1024;

}  // namespace

LineWriter::LineWriter(HostFile& target, bool shared, size_t batchLines, int32_t reportedAs)
    : target_(target),
      shared_(shared),
      reportedAs_(reportedAs),
      batch_(kBatchBytes, batchLines),
      dirty_(target.recordLength()),
      oem_(target.oem()) {}

bool LineWriter::Sent(ErrorCode error, int32_t operation) {
    if (error != kOk) target_.Report(operation, error);
    return error == kOk;
}

void LineWriter::Fill(std::string_view bytes, bool wholeRecord) {
    char* record = target_.record();
    CopyShort(record, bytes.data(), bytes.size());
    if (dirty_ <= bytes.size()) {
        dirty_ = uint32_t(bytes.size());
    } else if (oem_ || wholeRecord || target_.tracesRecords()) {
        std::memset(record + bytes.size(), ' ', dirty_ - bytes.size());
        dirty_ = uint32_t(bytes.size());
    }
}

bool LineWriter::Write(std::string_view bytes, bool ended) {
    if (!shared_) return WriteUnlocked(bytes, ended);
    if (ended && bytes.size() <= target_.recordLength()) {
        batch_.Add(bytes, uint32_t(bytes.size()));
        return !batch_.full() || Flush();
    }
    return Flush() && WriteLocked(bytes, ended);
}

bool LineWriter::Flush() {
    if (batch_.empty()) return true;
    const bool locked = target_.SendReported(op::kLock) == kOk;
    bool ok = locked;
    for (size_t k = 0; ok && k < batch_.size(); ++k) ok = WriteUnlocked(batch_[k].bytes, true);
    // Unlocked after a failed write too, so that the lock never outlives it.
    if (locked) ok = target_.SendReported(op::kUnlock) == kOk && ok;
    batch_.Clear();
    return ok;
}

bool LineWriter::WriteLocked(std::string_view bytes, bool ended) {
    if (target_.SendReported(op::kLock) != kOk) return false;
    const bool written = WriteUnlocked(bytes, ended);
    // The line is in the file whatever the unlock says; a failed unlock is
    // reported and ends the copy all the same.
    const bool unlocked = target_.SendReported(op::kUnlock) == kOk;
    return written && unlocked;
}

// ADD_LENGTH of 0 bytes cuts the file instead of writing a line, so an empty
// line is an ADD of the blank record with CLIP on for that one ADD.
bool LineWriter::WriteEmpty() {
    Fill({}, true);
    (void)target_.SendWithTexts(op::kSend, {}, {"CLIP=ON"});  // SEND answers 0
    const ErrorCode added = target_.Send(op::kAdd);
    (void)target_.SendWithTexts(op::kSend, {}, {"CLIP=OFF"});
    return Sent(added, reportedAs_);
}

bool LineWriter::WriteUnlocked(std::string_view bytes, bool ended) {
    if (bytes.empty()) return WriteEmpty();  // an unended last line has at least one byte
    const size_t record = target_.recordLength();
    const size_t first = std::min(bytes.size(), record);
    Fill(bytes.substr(0, first));
    if (!Sent(target_.Send(op::kAddLength, {uint32_t(first)}), reportedAs_)) return false;
    if (first == bytes.size() && ended) return true;
    // Where the line went: the pieces and the cut are placed from it.
    const uint32_t start = CurrentPointer(target_);
    uint64_t done = first;
    while (done < bytes.size()) {
        const size_t piece = std::min(bytes.size() - size_t(done), record);
        Fill(bytes.substr(size_t(done), piece));
        const uint64_t at = uint64_t(start) + done;  // the pointer of the end of record written last
        if (at > 0xFFFFFFFFu) return Sent(kErrAccessDenied, op::kPutLength);
        if (!Sent(target_.Send(op::kPutLength, {uint32_t(at), uint32_t(piece)}), op::kPutLength)) return false;
        done += piece;
    }
    if (ended) return true;
    return Sent(target_.Send(op::kPutLength, {uint32_t(uint64_t(start) + done), 0}), op::kPutLength);
}
