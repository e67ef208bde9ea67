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

// A descriptor of the file of fd, named path (as the driver opens it), that
// stands in the way of no opener: fd is given up for it. On Windows, where
// the system refuses an open whose share mode any handle's access conflicts
// with (this process's own included), it is a handle that may read only the
// file's attributes, and its reads go through the FILE's own handle once the
// driver holds the file, else through a brief open of path. Elsewhere it is
// fd itself: a descriptor denies nobody there.
int KeepOutOfTheWay(int fd, const std::string& path);
// Closes a descriptor that KeepOutOfTheWay answered.
void CloseKept(int fd);
