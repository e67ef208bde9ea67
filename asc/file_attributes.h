// What a file that takes another's place keeps of the old one, beside its
// permissions and owner (target_file.cpp): its extended attributes (access
// control lists among them) and, when asked, its times.
#pragma once

#include <sys/stat.h>

#include <string>

// Copies every extended attribute of the file at path onto the open file fd,
// where the file systems have them. Best effort: an attribute that cannot be
// read or set (a namespace this process may not write) is left out.
void CopyExtendedAttributes(const std::string& path, int fd);

// Gives the file at path (or, when path is empty, the open file fd) the
// access and modification times of old. False with errno set when the
// system refuses.
[[nodiscard]] bool GiveTimesOf(const struct stat& old, const std::string& path, int fd);
