// platform/textfile: measuring and reading a whole text stream, with every step's failure seen.
#pragma once

#include <cstdio>

// Length in bytes of an open stream, or -1 when it cannot be determined.
// The stream's position is the same afterwards.
long fileLength(FILE *stream);

// True when a file of this length fits a NUL-terminated buffer of length + 1 bytes.
// A directory opened as a file reports LONG_MAX on some file systems (ext4's) and fails the
// seek on others (tmpfs's), neither of which passes; where it reports its size on disk, the
// read fails instead.
bool isBufferableLength(long length);

// Reads up to `length` bytes into `buffer`; false on a read error.
// Text mode may deliver fewer bytes than the length, which is not an error.
bool readStream(FILE *stream, char *buffer, long length);
