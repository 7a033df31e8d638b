// make_crate: paints the demo's 256x256 wooden crate and saves it as a 24-bit PNG.
// Deterministic: the same program always writes the same pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <cmath>
#include <cstdint>

static const int SIZE = 256;
static const int FRAME = 28; // width of the frame's boards

struct Colour {
    float r, g, b;
};

// A repeatable pseudo-random value in [0, 1) for integer coordinates.
static float hashNoise(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65536.0f;
}

// Grain runs along `along`; `across` picks the streaks, `board` varies each board's tone.
static Colour wood(int along, int across, int board) {
    const float tone = 0.85f + 0.3f * hashNoise(board, 0, 7);
    const float streak = hashNoise(across / 2, board, 3);
    const float ring = 0.5f + 0.5f * std::sin(across * 0.45f + along * 0.03f + streak * 3.0f);
    const float fleck = hashNoise(along, across, board) * 0.08f;
    const float shade = tone * (0.78f + 0.16f * ring + fleck);
    return {0.72f * shade, 0.50f * shade, 0.28f * shade};
}

static Colour darker(Colour c, float factor) {
    return {c.r * factor, c.g * factor, c.b * factor};
}

static bool inFrame(int x, int y) {
    return x < FRAME || y < FRAME || x >= SIZE - FRAME || y >= SIZE - FRAME;
}

// Distance from the brace's centre line, which runs from the bottom-left to the top-right.
static float braceDistance(int x, int y) {
    return std::fabs(static_cast<float>(x + y - (SIZE - 1))) / std::sqrt(2.0f);
}

// A stencilled arrow in the upper half, pointing at the top edge.
static bool inUpArrow(int x, int y) {
    const int centre = SIZE / 2;
    const int tipY = FRAME + 14;
    const int headBaseY = tipY + 34;
    const int tailY = headBaseY + 44;
    if (y >= tipY && y < headBaseY) {
        return std::abs(x - centre) <= (y - tipY) * 3 / 4;
    }
    return y >= headBaseY && y < tailY && std::abs(x - centre) <= 9;
}

static bool isNail(int x, int y) {
    const int corners[] = {FRAME / 2, SIZE - 1 - FRAME / 2};
    for (int cx : corners) {
        for (int cy : corners) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 9) {
                return true;
            }
        }
    }
    return false;
}

static Colour crateColour(int x, int y) {
    if (isNail(x, y)) {
        return {0.25f, 0.25f, 0.27f};
    }
    Colour c;
    if (inFrame(x, y)) {
        const bool horizontalBoard =
            (y < FRAME || y >= SIZE - FRAME) && x >= FRAME / 2 && x < SIZE - FRAME / 2;
        c = horizontalBoard ? wood(x, y, y < FRAME ? 1 : 2) : wood(y, x, x < FRAME ? 3 : 4);
        const int edge = horizontalBoard ? (y < FRAME ? y : y - (SIZE - FRAME))
                                         : (x < FRAME ? x : x - (SIZE - FRAME));
        if (edge <= 1 || edge >= FRAME - 2) {
            c = darker(c, 0.55f);
        }
    } else if (braceDistance(x, y) < 16.0f) {
        const float d = braceDistance(x, y);
        c = wood(x - y, static_cast<int>(d * 2.0f), 5);
        if (d > 14.0f) {
            c = darker(c, 0.5f);
        }
    } else {
        // Vertical planks with dark gaps between them.
        const int plankWidth = (SIZE - 2 * FRAME) / 5;
        const int inner = x - FRAME;
        const int plank = inner / plankWidth;
        c = wood(y, inner, 10 + plank);
        if (inner % plankWidth <= 1) {
            c = darker(c, 0.35f);
        }
        c = darker(c, 0.88f); // the panel sits behind the frame
    }
    if (inUpArrow(x, y)) {
        c = {0.12f + c.r * 0.15f, 0.10f + c.g * 0.15f, 0.09f + c.b * 0.15f};
    }
    return c;
}

static Uint8 toByte(float v) {
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<Uint8>(clamped * 255.0f + 0.5f);
}

int main(int argc, char *argv[]) {
    const char *output = argc > 1 ? argv[1] : "crate1_diffuse.png";
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, SIZE, SIZE, 24, SDL_PIXELFORMAT_RGB24);
    if (!surface) {
        SDL_Log("Couldn't create the picture: %s", SDL_GetError());
        return 1;
    }
    for (int y = 0; y < SIZE; ++y) {
        Uint8 *row = static_cast<Uint8 *>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < SIZE; ++x) {
            const Colour c = crateColour(x, y);
            row[3 * x + 0] = toByte(c.r);
            row[3 * x + 1] = toByte(c.g);
            row[3 * x + 2] = toByte(c.b);
        }
    }
    if (IMG_SavePNG(surface, output) != 0) {
        SDL_Log("Couldn't save %s: %s", output, IMG_GetError());
        SDL_FreeSurface(surface);
        return 1;
    }
    SDL_FreeSurface(surface);
    return 0;
}
