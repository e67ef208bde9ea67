#include "asc/line_measurer.h"

#include <algorithm>
#include <cstring>

#include "asc/report.h"
#include "asc/source_bytes.h"

LineMeasurer::LineMeasurer(HostFile& file, int fd, LineEnd end)
    : file_(file),
      fd_(fd),
      streamed_(IsStreamed(fd)),
      raw_(fd),
      endOfRecord_(EndOfRecord(file)),
      tabSize_(TabSize(file)),
      ctrlZEnds_(CtrlZEndsFile(file)),
      crBeforeLf_(end == LineEnd::kCrLfOrLf),
      recordLength_(file.recordLength()) {
    const char endFirst = endOfRecord_.empty() ? '\t' : endOfRecord_[0];
    stops_[0] = _mm_set1_epi8(endFirst);
    stops_[1] = _mm_set1_epi8(tabSize_ == kKeepTabs ? endFirst : '\t');
    stops_[2] = _mm_set1_epi8(ctrlZEnds_ ? '\x1A' : endFirst);
    stopNul_ = stops_[0];
    MeasureRecords(file);
    TellSourceLineEnd(fd, endOfRecord_);
}

bool LineMeasurer::NextWouldWait() const {
    if (!streamed_) return false;
    // Before the first line the driver's position is not known here: the
    // start of the file (SET), or where SET_POINTER put it.
    const uint64_t next = nextPointer_ != 0 ? uint64_t(nextPointer_) - 1 : endOfLines_;
    return SourceWouldWait(fd_, next);
}

std::string_view LineMeasurer::PlainLine() {
    const size_t e = endOfRecord_.size();
    const size_t want = size_t(recordLength_) + e;
    if (e == 0) return {};
    if (size_t(windowEnd_ - next_) < want && !windowAtEnd_) {
        const std::string_view ahead = raw_.Ahead(uint64_t(nextPointer_) - 1, uint32_t(want));
        next_ = ahead.data();
        windowEnd_ = next_ + ahead.size();
        windowAtEnd_ = raw_.atEnd();
    }
    const char* const p = next_;
    const size_t n = std::min(size_t(windowEnd_ - p), want);
    // The first stop, 16 bytes a step: the end of record's first byte, a
    // tab, a Ctrl-Z, a NUL (one compare each, repeated where fewer apply).
    size_t at = 0;
    for (;; at += 16) {
        if (at + 16 > n) {
            const char a = char(_mm_cvtsi128_si32(stops_[0]));
            const char b = char(_mm_cvtsi128_si32(stops_[1]));
            const char c = char(_mm_cvtsi128_si32(stops_[2]));
            const char d = char(_mm_cvtsi128_si32(stopNul_));
            while (at < n && p[at] != a && p[at] != b && p[at] != c && p[at] != d) ++at;
            break;
        }
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, stops_[0]), _mm_cmpeq_epi8(x, stops_[1])),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, stops_[2]), _mm_cmpeq_epi8(x, stopNul_)));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) {
            at += size_t(__builtin_ctz(unsigned(mask)));
            break;
        }
    }
    // A text of up to the record's length fits; the end of record must lie
    // whole in what was read.
    if (at > recordLength_ || n - at < e || p[at] != endOfRecord_[0] ||
        (e > 1 && std::memcmp(p + at + 1, endOfRecord_.data() + 1, e - 1) != 0))
        return {};
    return std::string_view(p, at + e);
}

void LineMeasurer::Shape(MeasuredLine* line) {
    line->shape = ShapeOf(line->bytes, endOfRecord_, ctrlZEnds_, crBeforeLf_);
    // The scanner stops when either the characters it made or the bytes it
    // used reach the record, so a dropped tab (TAB=0) still takes room.
    const uint64_t characters = ExpandedWidth(line->shape.text, tabSize_);
    line->characters = characters;
    line->width = characters > line->shape.text.size() ? characters : line->shape.text.size();
    line->cut = line->width > recordLength_;
    cutLines_ += line->cut;
}

bool LineMeasurer::Measure(MeasuredLine* line) {
    line->number = ++lines_;
    if (nextPointer_ != 0) {
        line->pointer = nextPointer_;
        if (const std::string_view plain = PlainLine(); !plain.empty()) {
            // The end of record ends it, at most a record's length in, and
            // nothing before it widens the text: one character a byte.
            line->bytes = plain;
            LineShape& shape = line->shape;
            shape.ended = true;
            shape.ctrlZ = false;
            size_t endLength = endOfRecord_.size();
            if (crBeforeLf_ && plain.size() > endLength && plain[plain.size() - endLength - 1] == '\r') ++endLength;
            const size_t textLength = plain.size() - endLength;
            shape.text = std::string_view(plain.data(), textLength);
            shape.end = std::string_view(plain.data() + textLength, endLength);
            line->characters = shape.text.size();
            line->width = shape.text.size();
            line->cut = false;
            line->noNul = plainHasNoNul_;
            nextPointer_ += uint32_t(plain.size());
            next_ += plain.size();
            endOfLines_ = uint64_t(line->pointer) - 1 + plain.size();
            if (streamed_) ReleaseSourceBefore(fd_, uint64_t(line->pointer) - 1);
            return true;
        }
    } else {
        line->pointer = CurrentPointer(file_);
    }
    // Asked of the driver; the window in hand may move.
    next_ = windowEnd_ = nullptr;
    windowAtEnd_ = false;
    const uint32_t bytes = RecordBytes(file_);
    nextPointer_ = line->pointer + bytes;
    if (line->pointer == 0 || !raw_.Read(uint64_t(line->pointer) - 1, bytes, &line->bytes)) {
        ReportProblem(file_.path() + ": line " + std::to_string(line->number) + " cannot be read back");
        return false;
    }
    Shape(line);
    line->noNul = false;  // not looked at
    endOfLines_ = uint64_t(line->pointer) - 1 + line->bytes.size();
    // A stream's bytes before the line are not read again (a long line is
    // read again from its start, by a second FILE).
    if (streamed_) ReleaseSourceBefore(fd_, uint64_t(line->pointer) - 1);
    return true;
}

bool LineMeasurer::EndsWithTheSource() {
    if (!IsStreamed(fd_)) return true;
    next_ = windowEnd_ = nullptr;  // the read below may move the window
    windowAtEnd_ = false;
    std::string_view byte;
    if (!raw_.Read(endOfLines_, 1, &byte)) return true;  // nothing behind the lines
    return ctrlZEnds_ && byte[0] == '\x1A';
}

uint64_t LineMeasurer::HiddenBytes() {
    if (!ctrlZEnds_) return 0;
    next_ = windowEnd_ = nullptr;  // the read below may move the window
    windowAtEnd_ = false;
    // The size may promise more than the file holds (sysfs tells 4096 for
    // every file): only a Ctrl-Z really there hides what follows it. Of a
    // stream, the rest is read to its end to be counted.
    std::string_view mark;
    if (!raw_.Read(endOfLines_, 1, &mark) || mark[0] != '\x1A') return 0;
    const uint64_t fileSize = WholeSourceSize(fd_);
    return fileSize > endOfLines_ + 1 ? fileSize - endOfLines_ - 1 : 0;  // the Ctrl-Z itself is not counted
}
