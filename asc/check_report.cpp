/*
 * Writes the findings of a check to a stream, either as text lines or as one JSON object. The
 * caller passes findings to Add in the order they are found, then calls Finish once for the totals
 * and the answer whether there were any. Both reports keep their tallies in the inherited counts_,
 * indexed by kind, which Finish walks in the order of the enum.
 */
#include "asc/check_report.h"

#include <nlohmann/json.hpp>

namespace {

// Text output names this many lines of each kind, then counts the rest.
constexpr uint64_t kShownPerKind = 10;

// The summary's line ends: the file's, and for a file that mixes them how
// many lines end each way ("crlf (2 lines), lf (1 line)").
std::string LineEndsText(const CheckTotals& totals) {
    const std::pair<const char*, uint64_t> kinds[] = {
        {"crlf", totals.crLfLines}, {"lf", totals.lfLines}, {"cr", totals.crLines}};
    int seen = 0;
    for (const auto& kind : kinds) seen += kind.second != 0;
    // Fewer than two kinds includes none at all, as in a file with no ended line, so the word then
    // comes from endOfRecord and not from the tallies.
    if (seen < 2) return LineEndWord(totals.endOfRecord);
    std::string text;
    for (const auto& [name, lines] : kinds) {
        if (lines == 0) continue;
        // The std::string around name makes this a string concatenation; two plain char pointers
        // cannot be added.
        text += (text.empty() ? "" : ", ") + std::string(name) + " (" + std::to_string(lines) +
                (lines == 1 ? " line)" : " lines)");
    }
    return text;
}

class TextReport final : public CheckReport {
public:
    TextReport(std::FILE* out, std::string file, uint32_t recordLength)
        : out_(out), file_(std::move(file)), recordLength_(recordLength) {}

    void Add(const Finding& finding) override {
        // The count goes up before the test, so lines that are not shown are still counted: the
        // 11th finding of a kind prints nothing, and Finish then reports 11 - 10 = 1 more.
        if (++counts_[size_t(finding.kind)] > kShownPerKind) return;
        std::fprintf(out_, "%s:%llu: %s%s%s\n", file_.c_str(), static_cast<unsigned long long>(finding.line),
                     FindingText(finding.kind), finding.detail.empty() ? "" : ": ", finding.detail.c_str());
    }

    bool Finish(const CheckTotals& totals) override {
        std::string summary;
        for (int kind = 0; kind < kFindingKinds; ++kind) {
            const uint64_t count = counts_[size_t(kind)];
            if (count > kShownPerKind)
                std::fprintf(out_, "%s: ... %llu more line(s) with: %s\n", file_.c_str(),
                             static_cast<unsigned long long>(count - kShownPerKind), FindingText(FindingKind(kind)));
            if (count != 0)
                summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + FindingName(FindingKind(kind));
        }
        std::fprintf(out_, "%s: %llu line(s), end of record %s, record %u: %s\n", file_.c_str(),
                     static_cast<unsigned long long>(totals.lines), LineEndsText(totals).c_str(),
                     unsigned(recordLength_), summary.empty() ? "nothing found" : summary.c_str());
        // A kind enters the summary only with a nonzero count, so an empty summary means that no
        // finding was added.
        return !summary.empty();
    }

private:
    // Borrowed: the report never closes it, so it must stay open until Finish returns.
    std::FILE* out_;
    std::string file_;
    uint32_t recordLength_;
};

// Invalid UTF-8 in a name or detail is replaced rather than thrown over.
std::string Quoted(const std::string& text) {
    // The result carries its own quotes, so callers print it with a bare %s. An indent of -1 keeps
    // it on one line.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class JsonReport final : public CheckReport {
public:
    // The object and its findings array are opened here and closed by Finish; without that call
    // the output is not valid JSON.
    JsonReport(std::FILE* out, const std::string& file, uint32_t recordLength) : out_(out) {
        std::fprintf(out_, "{\"file\":%s,\"recordLength\":%u,\"findings\":[", Quoted(file).c_str(), unsigned(recordLength));
    }

    void Add(const Finding& finding) override {
        ++counts_[size_t(finding.kind)];
        // The comma goes before each finding but the first, so none trails the last one. The brace
        // stays open for the optional detail.
        std::fprintf(out_, "%s{\"line\":%llu,\"pointer\":%u,\"kind\":\"%s\"", any_ ? "," : "",
                     static_cast<unsigned long long>(finding.line), unsigned(finding.pointer), FindingName(finding.kind));
        if (!finding.detail.empty()) std::fprintf(out_, ",\"detail\":%s", Quoted(finding.detail).c_str());
        std::fputc('}', out_);
        any_ = true;
    }

    bool Finish(const CheckTotals& totals) override {
        std::fprintf(out_, "],\"lines\":%llu,\"endOfRecord\":%s,\"lineEnds\":{", static_cast<unsigned long long>(totals.lines),
                     Quoted(LineEndWord(totals.endOfRecord)).c_str());
        const std::pair<const char*, uint64_t> ends[] = {
            {"crlf", totals.crLfLines}, {"lf", totals.lfLines}, {"cr", totals.crLines}, {"other", totals.otherLines}};
        bool first = true;
        for (const auto& [name, lines] : ends) {
            if (lines == 0) continue;
            std::fprintf(out_, "%s\"%s\":%llu", first ? "" : ",", name, static_cast<unsigned long long>(lines));
            first = false;
        }
        std::fputs("},\"counts\":{", out_);
        // Reset because counts is a new object, whose first entry takes no comma.
        first = true;
        for (int kind = 0; kind < kFindingKinds; ++kind) {
            // Kinds that were not found are left out, so a reader must take a missing key as zero.
            if (counts_[size_t(kind)] == 0) continue;
            std::fprintf(out_, "%s\"%s\":%llu", first ? "" : ",", FindingName(FindingKind(kind)),
                         static_cast<unsigned long long>(counts_[size_t(kind)]));
            first = false;
        }
        std::fputs("}}\n", out_);
        return any_;
    }

private:
    std::FILE* out_;
    bool any_ = false;
};

}  // namespace

std::unique_ptr<CheckReport> MakeTextReport(std::FILE* out, std::string file, uint32_t recordLength) {
    return std::make_unique<TextReport>(out, std::move(file), recordLength);
}

// Output starts during this call, unlike with the text report.
std::unique_ptr<CheckReport> MakeJsonReport(std::FILE* out, const std::string& file, uint32_t recordLength) {
    return std::make_unique<JsonReport>(out, file, recordLength);
}

std::string LineEndWord(const std::string& bytes) {
    if (bytes == "\r\n") return "crlf";
    if (bytes == "\n") return "lf";
    if (bytes == "\r") return "cr";
    std::string codes;
    // Taking each byte as unsigned keeps codes within 0 to 255; "\n\r" gives "10,13", and empty
    // input gives an empty string.
    for (unsigned char c : bytes) codes += (codes.empty() ? "" : ",") + std::to_string(c);
    return codes;
}
