// Which code pages the host may use, and which ones the user chose
// (qk7run/code_pages.h).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "core/detail.h"
#include "qk7run/code_pages.h"

namespace {

// Single-byte pages whose bytes below 0x80 are ASCII (code_pages.cpp checks
// this of every table it builds) and that both platforms' converters know.
constexpr uint32_t kOemPages[] = {437, 850, 852, 855, 857, 860, 861, 863, 865, 866, 869};
constexpr uint32_t kAnsiPages[] = {1250, 1251, 1252, 1253, 1254};

constexpr char kProfileSection[] = "QK7RUNX";

// The page number a setting's value names: digits, with or without "CP"
// before them, blanks around; 0 when the value is no such number.
uint32_t PageNumberOf(const std::string& value) {
    size_t begin = value.find_first_not_of(" \t");
    size_t end = value.find_last_not_of(" \t");
    if (begin == std::string::npos) return 0;
    std::string text = value.substr(begin, end - begin + 1);
    if (text.size() > 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(text[1])) == 'P')
        text.erase(0, 2);
    if (text.empty() || text.size() > 5) return 0;
    uint32_t number = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        number = number * 10 + uint32_t(c - '0');
    }
    return number;
}

// One page's setting: the environment variable, else the profile entry,
// else fallback. A value that names no supported page is passed over, and
// said in *problem.
uint32_t ChosenPage(const char* variable, const char* profileKey, const char* kind,
                    bool (*supported)(uint32_t), std::span<const uint32_t> pages, uint32_t fallback,
                    std::string* problem) {
    auto usable = [&](const std::string& where, const std::string& value, uint32_t* page) {
        *page = PageNumberOf(value);
        if (supported(*page)) return true;
        if (!problem->empty()) *problem += "; ";
        *problem += where + " \"" + value + "\" is not a supported " + kind + " code page (" +
                    qk7::PageList(pages) + ")";
        return false;
    };
    uint32_t page = 0;
    const char* fromEnvironment = std::getenv(variable);
    if (fromEnvironment != nullptr && *fromEnvironment != 0 && usable(variable, fromEnvironment, &page)) return page;
    std::string fromProfile;
    if (qk7::detail::ReadProfileEntry(kProfileSection, profileKey, &fromProfile) &&
        usable(std::string("[") + kProfileSection + "] " + profileKey, fromProfile, &page))
        return page;
    return fallback;
}

}  // namespace

namespace qk7 {

std::span<const uint32_t> SupportedOemPages() { return kOemPages; }
std::span<const uint32_t> SupportedAnsiPages() { return kAnsiPages; }

bool IsSupportedOemPage(uint32_t page) {
    return std::find(std::begin(kOemPages), std::end(kOemPages), page) != std::end(kOemPages);
}

bool IsSupportedAnsiPage(uint32_t page) {
    return std::find(std::begin(kAnsiPages), std::end(kAnsiPages), page) != std::end(kAnsiPages);
}

std::string PageList(std::span<const uint32_t> pages) {
    std::string list;
    for (uint32_t page : pages) list += (list.empty() ? "" : ", ") + std::to_string(page);
    return list;
}

CodePageChoice ConfiguredCodePages() {
    CodePageChoice choice;
    choice.oem = ChosenPage("QK_OEM_PAGE", "OemPage", "OEM", IsSupportedOemPage, kOemPages, kDefaultOemPage,
                            &choice.oemProblem);
    choice.ansi = ChosenPage("QK_ANSI_PAGE", "AnsiPage", "ANSI", IsSupportedAnsiPage, kAnsiPages,
                             kDefaultAnsiPage, &choice.ansiProblem);
    return choice;
}

}  // namespace qk7
