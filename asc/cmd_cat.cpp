// asc cat: every record of a text file on standard output, one line each.
#include <cstdio>
#include <string>

#include "asc/cli_support.h"
#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/file_steps.h"
#include "asc/text_escape.h"
#include "driver/operation_table.h"

namespace {

struct CatOptions {
    std::string path;
    uint32_t recordLength = kDefaultRecordLength;
    std::string driverString;
    uint32_t mode = 0x20;  // read only, deny write: buffered reading
    bool oem = false;
    bool pointers = false;
    bool raw = false;
};

// Reads until the end of the data; false after a reported failure.
bool WriteRecords(HostFile& file, const CatOptions& options) {
    if (file.SendReported(op::kSet) != kOk) return false;
    for (;;) {
        ErrorCode error = ReadNext(file);
        if (error == kErrNoRecord) return true;
        if (error != kOk) return false;
        if (options.pointers) std::printf("%u\t", unsigned(CurrentPointer(file)));
        std::string_view record(file.record(), file.recordLength());
        if (!options.raw) record = TrimTrailingBlanks(record);
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::putchar('\n');
    }
}

int RunCat(const CatOptions& options) {
    auto driver = LoadDriver();
    if (!driver) return 1;
    FileSetup setup;
    setup.path = options.path;
    setup.recordLength = options.recordLength;
    setup.driverString = options.driverString;
    setup.oem = options.oem;
    HostFile file(setup, driver->record()->entry);
    bool ok = OpenFile(file, options.mode) && WriteRecords(file, options);
    ok = CloseFile(file) && ok;
    return ok ? 0 : 1;
}

}  // namespace

void AddCatCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<CatOptions>();
    CLI::App* command = app.add_subcommand(
        "cat", "Write every record of FILE to standard output, one line each, trailing blanks "
               "removed (SET, then NEXT until 33).");
    command->add_option("FILE", options->path, "the text file to read")->required();
    AddRecordLengthOption(command, &options->recordLength);
    command->add_option("--driver", options->driverString,
                        "driver string, e.g. \"/ENDOFRECORD=1,10/TAB=4\"");
    AddNumberOption(command, "--mode", &options->mode, "open mode (default 0x20: read, deny write)");
    command->add_flag("--oem", options->oem, "the file is in the OEM code page: convert to ANSI");
    command->add_flag("--pointers", options->pointers, "put each record's POINTER and a tab before it");
    command->add_flag("--raw", options->raw, "write the whole record, trailing blanks included");
    command->callback([action, options] { *action = [options] { return RunCat(*options); }; });
}
