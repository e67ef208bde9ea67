/*
 * Replays RESET and POSITION in the key form or, for a null key, the FILE form; SamePosition
 * compares lengths first, so memcmp stays within both texts.
 */
#include "remote/host_statements.h"

#include <cstring>

void ResetTo(FileBlock* fileBlock, KeyBlock* key, const DynStr& position) {
    position.PushString();
    if (key != nullptr)
        Vex$FILE_RESETk(key);
    else
        Vex$FILE_RESETf(fileBlock);
}

void AskPosition(FileBlock* fileBlock, KeyBlock* key) {
    if (key != nullptr)
        Vex$FILE_POSITIONk(key);
    else
        Vex$FILE_POSITIONf(fileBlock);
}

bool SamePosition(const DynStr& a, const DynStr& b) {
    return a.length() == b.length() &&
           std::memcmp(static_cast<const char*>(a), static_cast<const char*>(b), a.length()) == 0;
}
