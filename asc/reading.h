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

// How the source's lines end: the one named by --eol, else (when the
// driver string sets none) what the file's first line end says
// (DetectLineEnd); kAuto when the driver string sets its own.
LineEnd ReadingLineEnd(const ReadSettings& settings, const SourceFile& source);

// The declaration of the source's FILE, reading with end: its driver string
// with the end of record of end added (none for kAuto).
FileSetup ReadingSetup(const ReadSettings& settings, const SourceFile& source, LineEnd end);
