/*
 * Builds command-line options that store their numbers through a pointer given by the caller.
 */
#include "asc/cli_support.h"

#include "asc/numbers.h"

CLI::Option* AddNumberOption(CLI::App* command, const std::string& name, uint32_t* value,
                             const std::string& description) {
    // The lambda keeps the pointer, so value must outlive the parse.
    CLI::Option* option = command->add_option_function<std::string>(
        name,
        [value](const std::string& text) {
            if (!ParseNumber(text, value))
                throw CLI::ValidationError("not a number (decimal or 0x hex): " + text);
        },
        description);
    option->type_name("N");
    return option;
}

CLI::Option* AddRecordLengthOption(CLI::App* command, uint32_t* value) {
    // The default shown in the help is read from *value now, so set it before this call.
    return command
        ->add_option("--reclen", *value, "record length in bytes; a longer line is cut to it")
        ->check(CLI::Range(uint32_t(1), kMaxRecordLength))
        ->capture_default_str();
}
