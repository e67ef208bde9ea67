// Writes lines of any length, byte for byte, through the target FILE's ADD.
//
// A line that fits the record goes as one ADD_LENGTH of its bytes (the FILE
// does not clip, so trailing blanks stay). A longer line goes in pieces of a
// record each: the first by ADD_LENGTH, which ends it with the end of record,
// each further piece by PUT_LENGTH at the place of that end of record, which
// it overwrites with its own bytes and a new end of record; so the file
// always holds whole lines and the line costs what its bytes cost. A last
// line that had no end of record in the source gets none: the end of record
// written with it is cut off again (PUT_LENGTH of 0 bytes at its place).
//
// Beside other writers the lines that fit the record go in batches
// (LineBatch), each batch inside one LOCK and UNLOCK; a longer line, and an
// unended last line, are written after the batch before them, inside a lock
// of their own, so that no other line lands between the pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "asc/host_file.h"
#include "asc/line_batch.h"

class LineWriter {
public:
    // target: open for writing, CLIP off. shared: other writers append
    // beside this one; batchLines: the most lines a batch holds then.
    // Failures are reported as operation reportedAs.
    LineWriter(HostFile& target, bool shared, size_t batchLines, int32_t reportedAs);

    // Writes bytes as one line, ended by the target's end of record or
    // (ended false) without one. Beside other writers it may wait in the
    // batch until Flush. False after reporting the failing operation.
    [[nodiscard]] bool Write(std::string_view bytes, bool ended);
    // Writes what waits in the batch.
    [[nodiscard]] bool Flush();

private:
    [[nodiscard]] bool WriteLocked(std::string_view bytes, bool ended);
    [[nodiscard]] bool WriteUnlocked(std::string_view bytes, bool ended);
    [[nodiscard]] bool WriteEmpty();
    // Copies bytes into the record. What an earlier line left behind them is
    // blanked where the whole record is looked at: in an OEM FILE, which
    // converts it all, in a trace log that shows records, and for an ADD of
    // the whole record (wholeRecord).
    void Fill(std::string_view bytes, bool wholeRecord = false);
    [[nodiscard]] bool Sent(ErrorCode error, int32_t operation);

    HostFile& target_;
    bool shared_;
    int32_t reportedAs_;
    LineBatch batch_;
    uint32_t dirty_;  // the record's bytes up to here may be other than blanks
    bool oem_;        // the target converts its whole record to the OEM page
};
