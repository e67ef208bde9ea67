#include "asc/line_writer.h"

#include <algorithm>
#include <cstring>

#include "asc/file_steps.h"
#include "asc/operations.h"

LineWriter::LineWriter(HostFile& target, bool shared)
    : target_(target), shared_(shared), dirty_(target.recordLength()) {}

bool LineWriter::Sent(ErrorCode error, int32_t reportedAs) {
    if (error != kOk) target_.Report(reportedAs, error);
    return error == kOk;
}

void LineWriter::Fill(std::string_view bytes) {
    char* record = target_.record();
    std::memcpy(record, bytes.data(), bytes.size());
    if (dirty_ > bytes.size()) std::memset(record + bytes.size(), ' ', dirty_ - bytes.size());
    dirty_ = uint32_t(bytes.size());
}

bool LineWriter::Write(std::string_view bytes, bool ended, int32_t reportedAs) {
    if (shared_ && target_.SendReported(hostop::kLock) != kOk) return false;
    const bool written = WriteUnlocked(bytes, ended, reportedAs);
    // The line is in the file whatever the unlock says; a failed unlock is
    // reported and ends the copy all the same.
    const bool unlocked = !shared_ || target_.SendReported(hostop::kUnlock) == kOk;
    return written && unlocked;
}

// ADD_LENGTH of 0 bytes cuts the file instead of writing a line, so an empty
// line is an ADD of the blank record with CLIP on for that one ADD.
bool LineWriter::WriteEmpty() {
    Fill({});
    (void)target_.SendWithTexts(hostop::kSend, {}, {"CLIP=ON"});  // SEND answers 0
    const ErrorCode added = target_.SendReported(hostop::kAdd);
    (void)target_.SendWithTexts(hostop::kSend, {}, {"CLIP=OFF"});
    return added == kOk;
}

bool LineWriter::WriteUnlocked(std::string_view bytes, bool ended, int32_t reportedAs) {
    if (bytes.empty()) return WriteEmpty();  // an unended last line has at least one byte
    const size_t record = target_.recordLength();
    const size_t first = std::min(bytes.size(), record);
    Fill(bytes.substr(0, first));
    if (!Sent(target_.Send(hostop::kAddLength, {uint32_t(first)}), reportedAs)) return false;
    if (first == bytes.size() && ended) return true;
    // Where the line went: the pieces and the cut are placed from it.
    const uint32_t start = CurrentPointer(target_);
    uint64_t done = first;
    while (done < bytes.size()) {
        const size_t piece = std::min(bytes.size() - size_t(done), record);
        Fill(bytes.substr(size_t(done), piece));
        const uint64_t at = uint64_t(start) + done;  // the pointer of the end of record written last
        if (at > 0xFFFFFFFFu) return Sent(kErrAccessDenied, hostop::kPutLength);
        if (!Sent(target_.Send(hostop::kPutLength, {uint32_t(at), uint32_t(piece)}), hostop::kPutLength)) return false;
        done += piece;
    }
    if (ended) return true;
    return Sent(target_.Send(hostop::kPutLength, {uint32_t(uint64_t(start) + done), 0}), hostop::kPutLength);
}
