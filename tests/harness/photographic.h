// photographic: the rows of a picture of photographic character (smooth light with noise in
// every sample, which no compression takes away, as in a photograph's file), for the tests
// and the benchmark alike.
#pragma once

#include <cstdint>
#include <vector>

// Row `y` of a side × side picture, 3 bytes a pixel, into `row`. `noise` carries the noise
// from row to row: start it at PHOTOGRAPHIC_NOISE_SEED for the same picture on every run.
const uint32_t PHOTOGRAPHIC_NOISE_SEED = 2463534242u;
void photographicRow(int side, int y, uint32_t *noise, std::vector<uint8_t> &row);
