// platform/inputfile: a file the demo reads whole (a shader, the picture), where it is a
// regular file no larger than the caller allows.
#pragma once

#include <cstddef>

// Why a file was not read, for the line each caller gives.
enum class InputFileFailure : unsigned char { NONE, OPEN, NOT_A_FILE, TOO_LARGE, NO_MEMORY, READ };

struct InputFile {
    // NULL where the file was refused or could not be read; otherwise `size` bytes and a NUL,
    // so that a text reads as a C string.
    unsigned char *bytes;
    size_t size;
    InputFileFailure failure;
    char error[256]; // why, where `bytes` is NULL
};

// Opens `filename` without waiting for a writer (a FIFO) and looks at what it is before a
// byte is read: only a regular file of at most `largestBytes` is read, whole, and never past
// the size it had when it was opened, whatever it does meanwhile. On a browser's page the
// file is fetched from the page's folder, or is the one the page was given in its place.
// `largestWhat` names the limit in the line that refuses a larger file ("larger than <largestWhat>
// (at most N)").
InputFile readInputFile(const char *filename, long long largestBytes, const char *largestWhat);
void destroyInputFile(InputFile *file);

// For each platform's reader: a file of `size` bytes, where that is no more than
// `largestBytes`, gets a buffer of them and a NUL, to be filled; false otherwise, or where
// there is no memory for it, with the failure and its line set.
bool admitInputFile(InputFile *file, const char *filename, long long size, long long largestBytes,
                    const char *largestWhat);
