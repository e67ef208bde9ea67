// The operations as asc knows them: the shared vocabulary (host/operations.h)
// gives their codes, names, call forms and what each answers. asc includes
// nothing of the driver.
#pragma once

#include <cstdint>
#include <string>

#include "host/operations.h"

struct CallForm {
    uint8_t texts = 0;      // texts pushed before the call (0, 1 or 2)
    bool takesKey = false;  // the first argument entry is a KeyBlock
};

// How operation code is called.
CallForm CallFormOf(int32_t code);

// The operation's name: the vocabulary's, or "OP_XX" (the code in hex) for a
// code that the host shows by number.
std::string OperationName(int32_t code);

// The code named name (either form above); -1 for none.
int32_t OperationCode(const std::string& name);
