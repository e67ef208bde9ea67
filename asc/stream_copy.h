// Moving bytes between descriptors whole, for the spooled source and the
// target passed on at the end of a copy.
#pragma once

#include <cstddef>

// Writes all of bytes to fd (retrying short and interrupted writes).
bool WriteAll(int fd, const char* bytes, size_t count);

// Copies everything from the descriptor in (from its current offset, until
// the end) to out. False with errno set when a read or write fails.
bool CopyStream(int in, int out);
