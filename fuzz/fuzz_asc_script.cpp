// `asc run` script lines: any text is parsed as a statement, and what parses
// is run through ASCII, in the scratch directory. Statements that name a
// file outside it (a path with a slash, "." or "..") are parsed but not run:
// the target must not touch the machine's own files.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "asc/script.h"
#include "asc/script_runner.h"
#include "fuzz_input.h"
#include "fuzz_support.h"

namespace {

bool Outside(const std::string& name) {
    return name.find('/') != std::string::npos || name == "." || name == "..";
}

bool StaysInside(const Statement& statement) {
    if (statement.kind == StatementKind::kFile && (statement.file.path.empty() || Outside(statement.file.path)))
        return false;
    for (const std::string& text : statement.texts)
        if (Outside(text)) return false;
    return true;
}

std::FILE* Discard() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return chdir(FuzzDirectory().path().c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    ScriptRunner runner(&ASCII, Discard());
    size_t start = 0;
    for (int line = 1; start <= script.size() && line <= 40; ++line) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        Statement statement;
        std::string error;
        if (ParseStatement(script.substr(start, end - start), line, &statement, &error) && StaysInside(statement))
            (void)runner.Run(statement, &error);  // a statement that cannot run where it stands is the script's error
        start = end + 1;
    }
    qk7::ClearStringStack();
    return 0;
}
