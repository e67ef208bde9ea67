// Files without a name, for what asc must hold whole but never leave behind:
// a pipe read before the driver sees it, a copy on its way to its target.
#pragma once

#include <string>

// Opens a new file without a name in directory (O_TMPFILE): it vanishes with
// its last descriptor, so a killed asc leaves nothing. -1 with errno set when
// the file system cannot make one.
int OpenUnnamedFile(const std::string& directory, unsigned mode);

// An unnamed file for scratch data: in $TMPDIR (or /tmp), else in memory.
// -1 with errno set when neither can be had.
int OpenScratchFile();

// The name under which the driver opens the file of descriptor fd anew.
std::string DescriptorPath(int fd);
