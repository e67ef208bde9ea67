// asc info: what the driver's registration record says about it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/operation_names.h"
#include "host/host_api.h"

namespace {

// The record's texts are zero-padded to their full width, not always ended.
std::string Field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

// Prints words after a label, wrapped to lines of at most 78 columns.
void PrintWrapped(const char* label, const std::vector<std::string>& words) {
    constexpr size_t kIndent = 14, kWidth = 78;
    std::printf("%-*s", int(kIndent), label);
    size_t column = kIndent;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && column + 1 + words[i].size() > kWidth) {
            std::printf("\n%*s", int(kIndent), "");
            column = kIndent;
        } else if (i > 0) {
            std::printf(" ");
            ++column;
        }
        std::printf("%s", words[i].c_str());
        column += words[i].size();
    }
    std::printf("\n");
}

int RunInfo() {
    auto driver = LoadDriver();
    if (!driver) return 1;
    const DriverRegistration& record = *driver->record();
    std::printf("%-14s%s\n", "library", DriverLibraryPath().c_str());
    std::printf("%-14s%s\n", "driver", Field(record.driverName, sizeof record.driverName).c_str());
    std::printf("%-14s%s\n", "module", Field(record.moduleName, sizeof record.moduleName).c_str());
    std::printf("%-14s%s\n", "description", Field(record.description, sizeof record.description).c_str());
    std::printf("%-14s%s\n", "notice", Field(record.noticeText, sizeof record.noticeText).c_str());
    std::string companion = Field(record.companionModule, sizeof record.companionModule);
    if (!companion.empty()) std::printf("%-14s%s\n", "companion", companion.c_str());
    std::printf("%-14sfield %u, key %u, key entry %u, file %u bytes\n", "block sizes",
                unsigned(record.fieldBlockSize), unsigned(record.keyBlockSize),
                unsigned(record.keyEntrySize), unsigned(record.fileBlockSize));

    std::vector<std::string> operations;
    std::vector<uint8_t> codes = qk7::SupportedOperations(record);
    std::sort(codes.begin(), codes.end());  // the record's own order means nothing to a reader
    for (uint8_t code : codes) {
        char text[64];
        std::snprintf(text, sizeof text, "%s(0x%02X)", OperationName(code).c_str(), unsigned(code));
        operations.push_back(text);
    }
    std::string title = "operations";
    PrintWrapped((title + " " + std::to_string(operations.size())).c_str(), operations);

    std::vector<std::string> types;
    for (uint8_t type : qk7::SupportedTypes(record)) {
        char text[64];
        std::snprintf(text, sizeof text, "%s(0x%02X)", _drv_GetTypeName(type), unsigned(type));
        types.push_back(text);
    }
    PrintWrapped((std::string("field types ") + std::to_string(types.size())).c_str(), types);
    return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandAction* action) {
    CLI::App* command = app.add_subcommand(
        "info", "Show the driver's registration record: names, notice, block sizes, "
                "supported operations and field types.");
    command->callback([action] { *action = RunInfo; });
}
