// write_quadrants: writes the quadrant picture for the web page's tests, which draw the
// same picture as the desktop's. Usage: write_quadrants FORMAT SIDE FILE (FORMAT one of
// Rgb24Png, Rgba32Png, Bgr24Bmp); it prints the quadrants' colours in reading order, one
// "r g b" line each.
#include <cstdio>
#include <cstdlib>

#include "quadrants.h"

int main(int argc, char *argv[]) {
    const QuadrantFormat *format = argc == 4 ? quadrantFormatNamed(argv[1]) : nullptr;
    const int side = argc == 4 ? atoi(argv[2]) : 0;
    if (!format || side < 2 || side % 2 != 0) {
        fprintf(stderr, "Usage: write_quadrants Rgb24Png|Rgba32Png|Bgr24Bmp SIDE FILE\n");
        return 2;
    }
    if (!writeQuadrantPicture(*format, side, argv[3])) {
        fprintf(stderr, "Can't write %s: %s\n", argv[3], SDL_GetError());
        return 1;
    }
    for (const Rgb &c :
         {QUADRANT_TOP_LEFT, QUADRANT_TOP_RIGHT, QUADRANT_BOTTOM_LEFT, QUADRANT_BOTTOM_RIGHT}) {
        printf("%d %d %d\n", c.r, c.g, c.b);
    }
    return 0;
}
