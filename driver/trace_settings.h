// The trace settings a block reads from the profile once, when it is attached.
#pragma once

#include "file/ascii_file.h"

// "Profile", then "TraceFile" and "Details" of section "QKASCII".
void ReadTraceSettings(AsciiFile& file);
// "Details", for files with attribute bit 0 only when the driver string
// holds the option "ALLOWDETAILS".
void ReadDetailsSetting(AsciiFile& file);
