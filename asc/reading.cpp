#include "asc/reading.h"

void AddLineEndOption(CLI::App* command, const std::string& name, LineEnd* end, bool allowAuto,
                      const std::string& description) {
    // The callback keeps the end pointer and writes through it during parsing, so its target must
    // live until then.
    command
        ->add_option_function<std::string>(
            name,
            [end, allowAuto](const std::string& word) {
                std::optional<LineEnd> parsed = ParseLineEnd(word);
                if (!parsed || (*parsed == LineEnd::kAuto && !allowAuto))
                    throw CLI::ValidationError(std::string("not a line end (") + (allowAuto ? "auto, " : "") +
                                               "crlf, lf or cr): " + word);
                *end = *parsed;
            },
            description)
        ->type_name(allowAuto ? "auto|crlf|lf|cr" : "crlf|lf|cr");
}

LineEnd ReadingLineEnd(const ReadSettings& settings, const SourceFile& source) {
    if (settings.lineEnd != LineEnd::kAuto) return settings.lineEnd;
    if (SetsEndOfRecord(settings.driverString) || source.fd() < 0) return LineEnd::kAuto;
    return DetectLineEndOfFile(source.fd());
}

FileSetup ReadingSetup(const ReadSettings& settings, const SourceFile& source, LineEnd end) {
    FileSetup setup;
    setup.path = source.driverPath();
    setup.shownName = source.name();
    setup.recordLength = settings.recordLength;
    setup.driverString = settings.driverString;
    if (end != LineEnd::kAuto) setup.driverString += LineEndOption(end);
    // A stream is read unbuffered whatever the driver string says: a kept
    // window would hold the part of a line that had come when it was read.
    if (source.streamed()) setup.driverString += "/QUICKSCAN=OFF";
    setup.oem = settings.oem;
    return setup;
}
