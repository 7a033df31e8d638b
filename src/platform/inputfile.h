// platform/inputfile: an image file read whole, where it is a regular file no larger than the biggest
// image the driver could hold.
#pragma once

#include <cstddef>

// The bytes of the largest image the driver holds: `largestSide` squared, four bytes a
// pixel, counted in 64 bits on every CPU (32768² × 4 wraps a 32-bit size).
long long largestImageBytes(long long largestSide);
// The largest file such an image can come in: its pixels stored plainly, and room for
// headers, palettes and other chunks.
long long largestImageFileBytes(long long largestSide);

struct ImageFile {
    unsigned char *bytes; // NULL where the file was refused or could not be read
    size_t size;
    char error[256]; // why, where `bytes` is NULL
};

// Opens `filename` without waiting for a writer (a FIFO) and looks at what it is before a
// byte is read: only a regular file of at most `largestBytes` is read, whole, and never past
// the size it had when it was opened, whatever it does meanwhile.
ImageFile readImageFile(const char *filename, long long largestBytes);
void destroyImageFile(ImageFile *file);
