#include "asc/line_measurer.h"

#include "asc/report.h"
#include "asc/source_bytes.h"

LineMeasurer::LineMeasurer(HostFile& file, int fd, LineEnd end)
    : file_(file),
      fd_(fd),
      raw_(fd),
      endOfRecord_(EndOfRecord(file)),
      tabSize_(TabSize(file)),
      ctrlZEnds_(CtrlZEndsFile(file)),
      crBeforeLf_(end == LineEnd::kCrLfOrLf) {
    MeasureRecords(file);
    TellSourceLineEnd(fd, endOfRecord_);
}

bool LineMeasurer::NextWouldWait() const {
    // Before the first line the driver's position is not known here: the
    // start of the file (SET), or where SET_POINTER put it.
    const uint64_t next = nextPointer_ != 0 ? uint64_t(nextPointer_) - 1 : endOfLines_;
    return SourceWouldWait(fd_, next);
}

bool LineMeasurer::Measure(MeasuredLine* line) {
    line->number = ++lines_;
    line->pointer = nextPointer_ != 0 ? nextPointer_ : CurrentPointer(file_);
    const uint32_t bytes = RecordBytes(file_);
    nextPointer_ = line->pointer + bytes;
    if (line->pointer == 0 || !raw_.Read(uint64_t(line->pointer) - 1, bytes, &line->bytes)) {
        ReportProblem(file_.path() + ": line " + std::to_string(line->number) + " cannot be read back");
        return false;
    }
    // Read again from its start at most (a long line, by a second FILE).
    ReleaseSourceBefore(fd_, uint64_t(line->pointer) - 1);
    line->shape = ShapeOf(line->bytes, endOfRecord_, ctrlZEnds_, crBeforeLf_);
    // The scanner stops when either the characters it made or the bytes it
    // used reach the record, so a dropped tab (TAB=0) still takes room.
    const uint64_t characters = ExpandedWidth(line->shape.text, tabSize_);
    line->characters = characters;
    line->width = characters > line->shape.text.size() ? characters : line->shape.text.size();
    line->cut = line->width > file_.recordLength();
    cutLines_ += line->cut;
    endOfLines_ = uint64_t(line->pointer) - 1 + line->bytes.size();
    return true;
}

uint64_t LineMeasurer::HiddenBytes() {
    if (!ctrlZEnds_) return 0;
    // The size may promise more than the file holds (sysfs tells 4096 for
    // every file): only a Ctrl-Z really there hides what follows it. Of a
    // stream, the rest is read to its end to be counted.
    std::string_view mark;
    if (!raw_.Read(endOfLines_, 1, &mark) || mark[0] != '\x1A') return 0;
    const uint64_t fileSize = WholeSourceSize(fd_);
    return fileSize > endOfLines_ + 1 ? fileSize - endOfLines_ - 1 : 0;  // the Ctrl-Z itself is not counted
}
