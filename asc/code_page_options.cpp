/*
 * Offers two code-page options to a command, then settles which pages the run uses. Parsing fills
 * a CodePageOptions through pointers and refuses unsupported numbers on the spot; afterwards
 * UseChosenCodePages takes each page separately from its option or, where that is still 0, from
 * the host's setting, and hands both to the runtime together.
 */
#include "asc/code_page_options.h"

#include <string>

#include "asc/report.h"
#include "qk7run/code_pages.h"

namespace {

// As a usage error on the command line, and as any failure of a run.
constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

// The validator captures list by value because CLI11 calls it during the parse, after this
// function has returned; page is written then too and must still be alive.
CLI::Option* AddPageOption(CLI::App* command, const std::string& name, const char* kind,
                           bool (*supported)(uint32_t), std::span<const uint32_t> pages, uint32_t* page) {
    const std::string list = qk7::PageList(pages);
    return command
        ->add_option(name, *page, std::string("the ") + kind + " code page of the run (" + list + ")")
        ->type_name("N")
        ->check(CLI::Validator(
            [kind, supported, list](std::string& text) -> std::string {
                uint32_t number = 0;
                // Five digits at most keep number at 99999 or below, so the uint32_t cannot wrap;
                // empty text is refused here as well.
                bool digits = !text.empty() && text.size() <= 5;
                for (char c : text) {
                    digits = digits && c >= '0' && c <= '9';
                    if (digits) number = number * 10 + uint32_t(c - '0');
                }
                if (digits && supported(number)) return "";
                return text + " is not a supported " + kind + " code page (" + list + ")";
            },
            "", ""));
}

}  // namespace

void AddCodePageOptions(CLI::App* command, CodePageOptions* options) {
    AddPageOption(command, "--oem-page", "OEM", qk7::IsSupportedOemPage, qk7::SupportedOemPages(),
                  &options->oemPage);
    AddPageOption(command, "--ansi-page", "ANSI", qk7::IsSupportedAnsiPage, qk7::SupportedAnsiPages(),
                  &options->ansiPage);
}

int UseChosenCodePages(const CodePageOptions& options) {
    const qk7::CodePageChoice choice = qk7::ConfiguredCodePages();
    // A bad setting counts only where its option is absent: with an OEM page given, a faulty OEM
    // setting is ignored, but a faulty ANSI one still ends the run with 2.
    const std::string oemProblem = options.oemPage == 0 ? choice.oemProblem : "";
    const std::string ansiProblem = options.ansiPage == 0 ? choice.ansiProblem : "";
    if (!oemProblem.empty()) ReportProblem(oemProblem);
    if (!ansiProblem.empty()) ReportProblem(ansiProblem);
    if (!oemProblem.empty() || !ansiProblem.empty()) return kUsageStatus;
    const uint32_t oem = options.oemPage != 0 ? options.oemPage : choice.oem;
    const uint32_t ansi = options.ansiPage != 0 ? options.ansiPage : choice.ansi;
    if (!qk7::UseCodePages(oem, ansi)) {
        ReportProblem("the system's converter does not know code page " + std::to_string(oem) + " or " +
                      std::to_string(ansi));
        return kFailureStatus;
    }
    return 0;
}
