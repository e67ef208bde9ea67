// How a command reads a source: the FILE asc declares for it, with the end of
// record found in the file unless the user or the driver string names one.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "asc/host_file.h"
#include "asc/line_ends.h"
#include "asc/source_file.h"

struct ReadSettings {
    std::string driverString;
    LineEnd lineEnd = LineEnd::kAuto;
    uint32_t recordLength = 1024;
    bool oem = false;
};

// Adds --eol to a command.
void AddLineEndOption(CLI::App* command, const std::string& name, LineEnd* end, bool allowAuto,
                      const std::string& description);

// The driver string with the end of record the source reads with: the one
// named by --eol, else (when the driver string sets none) the one the file
// starts with; a driver string that sets one keeps it.
std::string ReadingDriverString(const ReadSettings& settings, const SourceFile& source);

// The declaration of the source's FILE.
FileSetup ReadingSetup(const ReadSettings& settings, const SourceFile& source);
