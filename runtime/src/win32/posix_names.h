// The few POSIX names that the runtime's shared sources use and that the
// Windows C runtime spells differently or lacks. Included before every
// runtime source of the Windows build.
#pragma once

#include <errno.h>
#include <fcntl.h>

// A descriptor of the C runtime that is neither translated nor inherited:
// bytes go through unchanged, as on POSIX, and a child process started by
// the program does not get it, as O_CLOEXEC promises there.
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
#endif

// Windows reports an exceeded disk quota (ERROR_DISK_QUOTA_EXCEEDED); the
// Win32 system-call layer turns it into this errno, which the C runtime lacks.
#ifndef EDQUOT
#define EDQUOT 200
#endif
