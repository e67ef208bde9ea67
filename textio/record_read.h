// Reading records: positioning, NEXT, reads by pointer and position, EOF and
// the answers about the current record.
#pragma once

#include <cstdint>

#include "driver/call.h"
#include "file/ascii_file.h"

[[nodiscard]] ErrorCode ReadRecord(AsciiFile& file, uint32_t pointer);
[[nodiscard]] ErrorCode FileSize(AsciiFile& file, uint32_t* size);
// The 4-byte position string of the current record, built in the scratch buffer.
[[nodiscard]] ErrorCode CurrentPosition(AsciiFile& file, const char** text, int32_t* length);
// The pointer that a position string of length bytes holds.
uint32_t PointerFromPosition(const char* text, int32_t length);

ErrorCode OpSet(Call& call);
ErrorCode OpSetPointer(Call& call);
ErrorCode OpReset(Call& call);
ErrorCode OpNext(Call& call);
ErrorCode OpGet(Call& call);
ErrorCode OpGetLength(Call& call);
ErrorCode OpReget(Call& call);
ErrorCode OpEof(Call& call);
ErrorCode OpPointer(Call& call);
ErrorCode OpPosition(Call& call);
ErrorCode OpBytes(Call& call);
