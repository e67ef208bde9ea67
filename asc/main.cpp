// asc: a command-line host for the ASCII text-file driver. It declares FILEs
// through our runtime, loads the driver through its registration record and
// sends every operation through the driver's entry.
#include <cstdio>

#include "asc/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"asc: read, write and try out text files through the ASCII driver.\n"
                 "The driver library is libqk7ascx.so beside this program, or the one\n"
                 "named by the environment variable QK_DRIVER."};
    app.require_subcommand(1);
    CommandAction action;
    AddInfoCommand(app, &action);
    AddCatCommand(app, &action);
    AddCopyCommand(app, &action);
    AddRunCommand(app, &action);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is a success; any other usage error ends with status 1 like every error.
        return app.exit(e) == 0 ? 0 : 1;
    }
    int status = action ? action() : 1;
    // Output that could not be written is an error of the run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "asc: standard output: write error\n");
        return 1;
    }
    return status;
}
