// Numbers as asc takes them on its command line and in scripts.
#pragma once

#include <cstdint>
#include <string_view>

// Decimal or 0x hexadecimal, with an optional leading minus (a negative
// number is stored in two's complement, as the argument list carries it).
// False when the text is not wholly such a number or does not fit 32 bits.
bool ParseNumber(std::string_view text, uint32_t* value);
