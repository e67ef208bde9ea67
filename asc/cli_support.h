// Command-line pieces shared by the sub-commands.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

// Largest record asc declares: the record buffer is allocated whole.
inline constexpr uint32_t kMaxRecordLength = 16u << 20;
inline constexpr uint32_t kDefaultRecordLength = 1024;

// Adds an option taking a number in decimal or 0x hex (an open mode).
CLI::Option* AddNumberOption(CLI::App* command, const std::string& name, uint32_t* value,
                             const std::string& description);

// Adds --reclen (or the given name) limited to 1 .. kMaxRecordLength.
CLI::Option* AddRecordLengthOption(CLI::App* command, uint32_t* value);
