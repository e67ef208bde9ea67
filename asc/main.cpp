// asc: a command-line host for the ASCII text-file driver. It declares FILEs
// through our runtime, loads the driver through its registration record and
// sends every operation through the driver's entry.
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "asc/commands.h"

#ifndef ASC_VERSION
#define ASC_VERSION "0"
#endif

namespace {

constexpr int kUsageError = 2;

// "asc COMMAND" for the command the command line chose, "asc" when none.
std::string CommandNamed(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands()) return "asc " + command->get_name();
    return "asc";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"asc: read, write, convert and check text files through the ASCII driver.\n"
                 "The driver library is libqk7ascx.so beside this program (or in ../lib),\n"
                 "or the one named by the environment variable QK_DRIVER."};
    app.name("asc");
    app.set_version_flag("--version", "asc " ASC_VERSION);
    app.require_subcommand(1);
    // Driver strings ("/TAB=2") begin with a slash: never an option, on Windows too.
    app.allow_windows_style_options(false);
#if defined(_WIN32)
    // What asc reads and writes is data (records, copies to "-", scripts): its
    // bytes pass unchanged, so a line ends as the file or the report says.
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
    CommandAction action;
    AddInfoCommand(app, &action);
    AddCatCommand(app, &action);
    AddCopyCommand(app, &action);
    AddConvertCommand(app, &action);
    AddCheckCommand(app, &action);
    AddRunCommand(app, &action);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A usage error ends with status 2, as in grep and diff (1 is a
        // failure, or check's findings), in asc's own form, naming the help
        // of the command that was given.
        std::fprintf(stderr, "asc: %s\nasc: see %s --help\n", e.what(), CommandNamed(app).c_str());
        return kUsageError;
    }
    int status = action ? action() : 1;
    // Output that could not be written is an error of the run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "asc: standard output: write error\n");
        return 1;
    }
    return status;
}
