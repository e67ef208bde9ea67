// Operations on a text file as a whole.
#pragma once

#include "file/ascii_file.h"
#include "host/host_errors.h"

[[nodiscard]] ErrorCode CheckFileName(AsciiFile& file);
[[nodiscard]] ErrorCode OpenText(AsciiFile& file, int32_t mode);
[[nodiscard]] ErrorCode CreateText(AsciiFile& file);
// Flushes, commits and releases the buffered file. Answers the flush's error
// (5 for a short write) so that a lost write is never silent; closes anyway.
[[nodiscard]] ErrorCode CloseText(AsciiFile& file);
[[nodiscard]] ErrorCode FlushText(AsciiFile& file);
[[nodiscard]] ErrorCode EmptyText(AsciiFile& file);
[[nodiscard]] ErrorCode RemoveText(AsciiFile& file);
[[nodiscard]] ErrorCode CopyOrRenameText(AsciiFile& file, const char* target, int32_t flag);
