// The operations the dispatcher answers by itself.
#pragma once

#include "driver/call.h"

ErrorCode OpName(Call& call);          // NAME: the name in use, or the FILE's own
ErrorCode OpClear(Call& call);         // CLEAR: the host clears the record
ErrorCode OpKeyNumber(Call& call);     // KEY_NUMBER: 1-based place of the current key
ErrorCode OpEntryAddress(Call& call);  // ENTRY_ADDRESS: the address of ASCII
ErrorCode OpSucceed(Call& call);       // codes that only answer success
ErrorCode OpAnswerZero(Call& call);    // codes that only answer 0
