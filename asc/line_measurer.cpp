#include "asc/line_measurer.h"

#include "asc/report.h"

LineMeasurer::LineMeasurer(HostFile& file, int fd)
    : file_(file), raw_(fd), endOfRecord_(EndOfRecord(file)), tabSize_(TabSize(file)), ctrlZEnds_(CtrlZEndsFile(file)) {
    MeasureRecords(file);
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
    line->shape = ShapeOf(line->bytes, endOfRecord_, ctrlZEnds_);
    // The scanner stops when either the characters it made or the bytes it
    // used reach the record, so a dropped tab (TAB=0) still takes room.
    const uint64_t characters = ExpandedWidth(line->shape.text, tabSize_);
    line->width = characters > line->shape.text.size() ? characters : line->shape.text.size();
    line->cut = line->width > file_.recordLength();
    cutLines_ += line->cut;
    endOfLines_ = uint64_t(line->pointer) - 1 + line->bytes.size();
    return true;
}

uint64_t LineMeasurer::HiddenBytes(uint64_t fileSize) const {
    if (fileSize <= endOfLines_ + 1) return 0;
    return fileSize - endOfLines_ - 1;  // the Ctrl-Z itself is not counted
}
