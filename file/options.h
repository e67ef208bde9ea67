// The option language of driver strings and SEND.
#pragma once

#include "file/ascii_file.h"
#include "host/host_errors.h"

// Answers the option's value before any change and applies a given value.
// text is zero-terminated and may run on beyond the option. The answer is
// null/0 when the keyword is none of FILEBUFFERS, QUICKSCAN, ENDOFRECORD,
// CTRLZISEOF, CLIP, TAB. Always answers 0.
ErrorCode ApplyOption(AsciiFile& file, const char* text, const char** answer, int32_t* answerLength);
// Applies every "/" option of driverString (answers dropped).
void ApplyDriverString(AsciiFile& file);
