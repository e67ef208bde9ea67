// How asc check prints what it finds, while it reads: each finding goes out
// as it is found and only counts are kept, so memory stays flat whatever the
// number of findings.
//
// Text: the first lines of each kind are named, the rest counted, then one
// summary line. JSON: one object, written as it goes, with the findings in
// order and the totals after them:
//   {"file":...,"recordLength":N,"findings":[{...},...],"lines":N,
//    "endOfRecord":"crlf","lineEnds":{"crlf":N,...},"counts":{"kind":N,...}}
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "asc/line_findings.h"

// What is known once the whole file is read.
struct CheckTotals {
    uint64_t lines = 0;
    std::string endOfRecord;  // the bytes of the file's (first) line end
    // Lines by how they ended: CR LF, LF, CR, another end of record.
    uint64_t crLfLines = 0, lfLines = 0, crLines = 0, otherLines = 0;
};

class CheckReport {
public:
    virtual ~CheckReport() = default;
    virtual void Add(const Finding& finding) = 0;
    // Ends the report; answers whether anything was found.
    virtual bool Finish(const CheckTotals& totals) = 0;

protected:
    std::array<uint64_t, kFindingKinds> counts_{};
};

std::unique_ptr<CheckReport> MakeTextReport(std::FILE* out, std::string file, uint32_t recordLength);
std::unique_ptr<CheckReport> MakeJsonReport(std::FILE* out, const std::string& file, uint32_t recordLength);

// "crlf", "lf", "cr", or the codes of another end of record ("13,13,10").
std::string LineEndWord(const std::string& bytes);
