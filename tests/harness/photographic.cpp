// photographic: the rows of a picture of photographic character (smooth light with noise in
// every sample, which no compression takes away, as in a photograph's file), for the tests
// and the benchmark alike.
#include "photographic.h"

#include <cstddef>

// Light falling smoothly across the picture, and noise of 32 levels in each sample
// (xorshift32).
void photographicRow(int side, int y, uint32_t *noise, std::vector<uint8_t> &row) {
    row.resize(size_t(side) * 3);
    for (int x = 0; x < side; ++x) {
        const int light[3] = {40 + 160 * x / side, 40 + 150 * y / side,
                              60 + 100 * (x + y) / (2 * side)};
        for (int c = 0; c < 3; ++c) {
            *noise ^= *noise << 13;
            *noise ^= *noise >> 17;
            *noise ^= *noise << 5;
            row[size_t(x) * 3 + c] = uint8_t(light[c] + int(*noise >> 27) - 16);
        }
    }
}
