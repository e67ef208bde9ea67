// The code-page options of the commands that convert: --oem-page and
// --ansi-page choose the runtime's pages for the run, over the host's own
// setting (QK_OEM_PAGE, QK_ANSI_PAGE, the profile).
#pragma once

#include <cstdint>

#include <CLI/CLI.hpp>

struct CodePageOptions {
    uint32_t oemPage = 0;   // 0: as the host's setting chooses
    uint32_t ansiPage = 0;
};

// Adds --oem-page N and --ansi-page N; a page that is not supported is a
// usage error that lists the supported ones.
void AddCodePageOptions(CLI::App* command, CodePageOptions* options);

// Puts the pages of the run in use: the options', else the host's setting.
// Answers 0, or the exit status after reporting why not: a setting that
// names no supported page, where no option stands in for it, is a usage
// error (2) rather than a quiet fallback to another page; a page that the
// system's converter lacks is a failure (1).
[[nodiscard]] int UseChosenCodePages(const CodePageOptions& options);
