// What `cmake --install` puts in place besides asc and its libraries: the
// manual page made from the help texts, the bash completion, and binaries
// without debug information.
#include <sstream>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;

// Runs the installed program and inspects the files placed with it. For each test, SetUp installs
// the build tree afresh under the prefix "p" in that test's own dir_, and Path turns a name
// relative to the prefix into a full path. The tests share no state, so they can run in any order.
class Installed : public testing::Test {
protected:
    void SetUp() override {
        const AscResult installed =
            RunShell(dir_.path(), "'" QK_CMAKE "' --install '" QK_BINARY_DIR "' --prefix '" + dir_.File("p") + "'");
        // A fatal failure here keeps the test body from running against a partial install.
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    }
    std::string Path(const std::string& name) const { return dir_.File("p/" + name); }

    TempDir dir_;
};

TEST_F(Installed, ProgramAndLibrariesCarryNoDebugInformation) {
    for (const char* binary : {"bin/asc", "lib/libqk7ascx.so", "lib/libqk7runx.so"}) {
        const AscResult sections = RunShell("/", "readelf -S '" + Path(binary) + "'");
        ASSERT_EQ(sections.status, 0) << sections.err;
        // Finding .text shows that readelf did list sections, so the two absence checks below
        // can't pass on empty output.
        EXPECT_NE(sections.out.find(".text"), std::string::npos) << binary;
        EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << binary;
        EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << binary;
    }
    // Stripped, it still runs.
    EXPECT_EQ(RunShell("/", "'" + Path("bin/asc") + "' info").status, 0);
}

// The manual page holds the help of every command that asc --help lists.
TEST_F(Installed, TheManualPageHoldsEveryCommandsHelp) {
    const std::string page = ReadFile(Path("share/man/man1/asc.1"));
    // An empty page is excused only where help2man can't be found; with the tool present, the
    // assertion below fails.
    if (page.empty() && RunShell("/", "command -v help2man").status != 0) GTEST_SKIP() << "no help2man";
    ASSERT_NE(page.find(".TH ASC \"1\""), std::string::npos) << page.substr(0, 300);
    const AscResult help = RunShell("/", "'" + Path("bin/asc") + "' --help");
    // The awk script takes the first word of lines after "Subcommands:" indented by exactly two
    // blanks, which passes over deeper-indented continuation lines.
    const AscResult commands = RunShell(
        "/", "'" + Path("bin/asc") + "' --help | awk '/^Subcommands:/ { s = 1; next } s && /^  [a-z]/ { print $1 }'");
    int listed = 0;
    std::istringstream names(commands.out);
    for (std::string name; std::getline(names, name); ++listed) {
        EXPECT_NE(page.find(".SS asc " + name + "\n"), std::string::npos) << name;
        const AscResult usage = RunShell("/", "'" + Path("bin/asc") + "' " + name + " --help | sed -n 2p");
        EXPECT_NE(page.find(usage.out), std::string::npos) << name << ": " << usage.out;
    }
    // Without a lower bound, a list that awk failed to extract would leave the loop unrun and the
    // test green.
    EXPECT_GE(listed, 5) << help.out;
}

// The completion offers the commands, each command's options and the line
// ends an option takes.
TEST_F(Installed, TheBashCompletionOffersCommandsOptionsAndLineEnds) {
    struct Case {
        const char* words;
        const char* offered;
    };
    const Case cases[] = {
        {"co", "copy"},       {"ch", "check"},           {"copy --to-e", "--to-eol"},
        {"cat --po", "--pointers"}, {"copy --to-eol ", "lf"}, {"cat --eol ", "auto"},
    };
    for (const Case& c : cases) {
        const std::string line = std::string("asc ") + c.words;
        // Sets by hand the variables bash fills before calling a completion function. read drops a
        // trailing blank, so the case adds an empty word: "asc copy --to-eol " gives four words
        // and COMP_CWORD 3, the word still to be typed.
        const AscResult offered = RunShell(
            dir_.path(), "bash -c 'PATH=\"" + dir_.File("p/bin") + ":$PATH\"; source \"" +
                             Path("share/bash-completion/completions/asc") + "\"; COMP_LINE=\"" + line +
                             "\"; read -ra COMP_WORDS <<< \"$COMP_LINE\"; case $COMP_LINE in *\" \") COMP_WORDS+=(\"\");; "
                             "esac; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _asc; printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
        // The newlines on both sides demand a whole line, so "crlf" doesn't count as "lf".
        EXPECT_NE(("\n" + offered.out).find(std::string("\n") + c.offered + "\n"), std::string::npos)
            << line << ": " << offered.out << offered.err;
    }
}

}  // namespace
