// photograph: big pictures of photographic character (smooth light with per-pixel noise,
// which no compression takes away, as in a photograph's PNG), made once for a build's tests.
#pragma once

#include <string>

// A PNG of side × side pixels, 24 bits each, in the build tree; made on first use, whole or
// not at all, so that tests running at once share it. "" after failing the running test.
std::string photographPng(int side);
