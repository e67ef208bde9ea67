// The operations as asc knows them: the host's vocabulary (qk7run/
// operations.h) for codes, names and what each answers, and asc's own
// knowledge of how a host calls each one: how many texts it pushes first and
// whether the first argument is a key. asc includes nothing of the driver; a
// test holds these call forms against the driver's own table.
#pragma once

#include <cstdint>
#include <string>

#include "qk7run/operations.h"

namespace hostop = qk7::hostop;  // the operation codes: hostop::kOpen and so on

struct CallForm {
    uint8_t texts = 0;      // texts pushed before the call (0, 1 or 2)
    bool takesKey = false;  // the first argument entry is a KeyBlock
};

// How operation code is called.
CallForm CallFormOf(int32_t code);

// The operation's name: the vocabulary's, or "OP_XX" (the code in hex) for a
// code that it leaves unnamed.
std::string OperationName(int32_t code);

// The code named name (either form above); -1 for none.
int32_t OperationCode(const std::string& name);
