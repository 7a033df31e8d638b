// screen: the demo's windows as its platform's screen shows them.
#include "screen.h"

#include "idle.h"
#include "test_variables.h"
#include "work_files.h"

#include <SDL_image.h>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

// A command's prefix that points it at the X server named by the variable `display`.
static std::string onDisplay(TestVariable display) {
    return "DISPLAY=" + valueOf(display) + " ";
}

static std::string onInputServer(Platform platform) {
    return onDisplay(platformRow(platform).inputDisplay);
}

static std::string onWindowServer(Platform platform) {
    return onDisplay(platformRow(platform).windowDisplay);
}

// The same for a Wayland client of the private weston.
static std::string onWeston() {
    return "XDG_RUNTIME_DIR=" + valueOf(WAYLAND_RUNTIME_DIR) +
           " WAYLAND_DISPLAY=" + valueOf(WAYLAND_SOCKET) + " ";
}

// Whether the platform's pixels are read from weston's screenshot.
static bool readFromWeston(Platform platform) {
    const Screen screen = platformRow(platform).screen;
    return screen == Screen::XUnderWeston || screen == Screen::Weston;
}

// A screenshot file's pixels in `format`, or nullptr after a failure.
static SDL_Surface *loadScreenshot(const std::string &path, Uint32 format) {
    SDL_Surface *loaded = IMG_Load(path.c_str());
    if (!loaded) {
        ADD_FAILURE() << "can't read screenshot " << path << ": " << IMG_GetError();
        return nullptr;
    }
    SDL_Surface *converted = SDL_ConvertSurfaceFormat(loaded, format, 0);
    SDL_FreeSurface(loaded);
    return converted;
}

// The whole of weston's output as weston-screenshooter saves it, in SDL_PIXELFORMAT_RGBA32;
// `keepAs` keeps the file.
static SDL_Surface *screenshotOutput(const std::string &keepAs = "") {
    const std::string dir = makeWorkDir();
    int status = 0;
    // It writes wayland-screenshot-<date>.png into its working folder.
    runCommand(onWeston() + "sh -c 'cd \"" + dir + "\" && exec weston-screenshooter' 2>&1",
               &status);
    std::string file;
    for (const std::string &name : splitLines(runCommand("ls \"" + dir + "\""))) {
        if (name.rfind("wayland-screenshot", 0) == 0) {
            file = dir + "/" + name;
        }
    }
    if (status != 0 || file.empty()) {
        ADD_FAILURE() << "weston-screenshooter saved nothing";
        return nullptr;
    }
    SDL_Surface *rgba = loadScreenshot(file, SDL_PIXELFORMAT_RGBA32);
    if (!keepAs.empty()) {
        rename(file.c_str(), keepAs.c_str());
    } else {
        unlink(file.c_str());
        rmdir(dir.c_str());
    }
    return rgba;
}

// On Wayland the demo's window is found by its contents: the black margin above and below
// the quad (the demo's clear colour) spans rows of the window from edge to edge, and
// nothing else on weston's screen is that long a run of pure black: not its desktop, not
// libdecor's title bar or shadow, not the pointer. The margin's alpha in the screenshot is
// weston's to choose (0 in weston 10, opaque in weston 14), so only its colour is read.
static bool findWaylandWindow(WindowInfo *window, bool *screenRead = nullptr) {
    SDL_Surface *output = screenshotOutput();
    if (screenRead) {
        *screenRead = output != nullptr;
    }
    if (!output) {
        return false;
    }
    const int shortestMargin = output->w / 4;
    int top = -1, bottom = -1;
    std::map<int, int> lefts, rights; // how many margin rows start or end at each column
    for (int y = 0; y < output->h; ++y) {
        const Uint8 *row = static_cast<const Uint8 *>(output->pixels) + y * output->pitch;
        int longestStart = 0, longest = 0;
        for (int x = 0, start = 0; x <= output->w; ++x) {
            const Uint8 *p = row + 4 * x;
            if (x < output->w && p[0] == 0 && p[1] == 0 && p[2] == 0) {
                continue;
            }
            if (x - start > longest) {
                longest = x - start, longestStart = start;
            }
            start = x + 1;
        }
        if (longest >= shortestMargin) {
            top = top < 0 ? y : top;
            bottom = y;
            ++lefts[longestStart];
            ++rights[longestStart + longest];
        }
    }
    SDL_FreeSurface(output);
    if (top < 0) {
        return false;
    }
    // The pointer, lying against the margin, lengthens a few rows' runs: most rows give the edge.
    const auto mostCommon = [](const std::map<int, int> &counts) {
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto &a, const auto &b) { return a.second < b.second; })
            ->first;
    };
    const int left = mostCommon(lefts), right = mostCommon(rights);
    *window = {"", left, top, right - left, bottom - top + 1, ""};
    return true;
}

// The size and place on the screen of a window in a line of xwininfo's tree, such as
//   0x400002 "Tessolume": ("tessolume" "tessolume")  640x480+0+0  +0+0
// where the last position is on the screen (with a window manager, such as XWayland's, the
// one before it is within the frame). `from` is where the fields after the name begin.
static bool readGeometry(const std::string &line, size_t from, WindowInfo *window) {
    std::istringstream fields(line.substr(from));
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) {
        tokens.push_back(token);
    }
    return tokens.size() >= 2 &&
           sscanf(tokens[tokens.size() - 2].c_str(), "%dx%d", &window->width, &window->height) ==
               2 &&
           sscanf(tokens.back().c_str(), "%d%d", &window->x, &window->y) == 2;
}

// Where wine draws a window's frame, the window's contents are the frame's one child window
// (a message box, which draws no GL, has none and is its frame).
static void findWineContents(const Demo &demo, WindowInfo *window) {
    const std::string children = runCommand(
        onWindowServer(demo.platform) + "xwininfo -children -id " + window->id + " 2>/dev/null");
    std::vector<std::string> childLines;
    for (const std::string &line : splitLines(children)) {
        if (line.compare(std::min(line.size(), line.find_first_not_of(' ')), 2, "0x") == 0) {
            childLines.push_back(line);
        }
    }
    WindowInfo contents = *window;
    const std::string &line = childLines.empty() ? "" : childLines[0];
    if (childLines.size() == 1 && readGeometry(line, line.find(')') + 1, &contents)) {
        contents.id = line.substr(line.find_first_not_of(' '));
        contents.id.erase(contents.id.find(' '));
        *window = contents;
    }
}

bool findWindow(const Demo &demo, const std::string &name, WindowInfo *window) {
    if (platformRow(demo.platform).screen == Screen::Weston) {
        return findWaylandWindow(window);
    }
    // xwininfo lists every window, the message box's forked one included.
    const std::string tree =
        runCommand(onWindowServer(demo.platform) + "xwininfo -root -tree 2>/dev/null");
    const std::string quotedName = " \"" + name + "\":";
    for (const std::string &line : splitLines(tree)) {
        const size_t nameAt = line.find(quotedName);
        if (nameAt == std::string::npos) {
            continue;
        }
        WindowInfo found;
        found.id = line.substr(0, nameAt);
        found.id.erase(0, found.id.find_first_not_of(' '));
        found.frame = found.id;
        if (!readGeometry(line, nameAt + quotedName.size(), &found)) {
            continue;
        }
        if (platformRow(demo.platform).screen == Screen::WineFrame) {
            findWineContents(demo, &found);
        }
        *window = found;
        return true;
    }
    return false;
}

bool waitForWindow(Demo &demo, const std::string &name, WindowInfo *window) {
    bool found = false;
    waitUntil([&] { return (found = findWindow(demo, name, window)) || waitForExit(demo, 0); },
              guardMs(demo, PLATFORM_GUARD));
    // weston's window manager for XWayland places a window after it is mapped, and the demo
    // hears of that as a move: once the demo is idle, the window is where it stays.
    // wine may replace the window of a frame's contents while the demo sets its context up:
    // once the demo is idle, the contents are in the window that stays. (A message box has
    // no window of contents, and draws no frames.)
    const Screen screen = platformRow(demo.platform).screen;
    if (found && (screen == Screen::XUnderWeston ||
                  (screen == Screen::WineFrame && window->id != window->frame))) {
        found = waitForFirstFrame(demo) && waitForIdle(demo) > 0 && findWindow(demo, name, window);
    }
    return found;
}

std::string windowList(Platform platform) {
    if (platformRow(platform).screen == Screen::Weston) {
        const std::string path = makeWorkDir() + "/weston-output.png";
        SDL_FreeSurface(screenshotOutput(path));
        std::string names = "    (Wayland has no list to read: weston's output is in " + path +
                            "; its XWayland server, where boxes show, has:)\n";
        return names + windowList(Platform::XWayland);
    }
    std::string names;
    const std::string command = onWindowServer(platform) + "xwininfo -root -children 2>&1";
    for (const std::string &line : splitLines(runCommand(command))) {
        if (line.find('"') != std::string::npos || line.find("rror") != std::string::npos) {
            names += "    " + line + "\n";
        }
    }
    return names.empty() ? "    (none)\n" : names;
}

void waitUntilWindowsGone(const Demo &demo) {
    // The next test must not find this demo's drawing on weston's screen, where it stays
    // until weston composes again.
    if (readFromWeston(demo.platform)) {
        WindowInfo stale;
        bool read = false;
        EXPECT_TRUE(waitUntil([&] { return !findWaylandWindow(&stale, &read) && read; }))
            << "the demo's window stayed on the screen";
    }
}

bool xdotool(const Demo &demo, const std::string &words, int timeoutMs) {
    int status = 0;
    runCommand(onInputServer(demo.platform) + "xdotool " + words + " 2>&1", &status, timeoutMs);
    EXPECT_EQ(status, 0) << "xdotool " << words.substr(0, 200) << " failed";
    return status == 0;
}

void movePointer(const Demo &demo, int x, int y) {
    xdotool(demo, "mousemove " + std::to_string(x) + " " + std::to_string(y));
}

void parkPointer(Platform platform) {
    const std::string onInput = onInputServer(platform);
    int status = 0;
    std::istringstream size(runCommand(onInput + "xdotool getdisplaygeometry 2>&1", &status));
    int width = 0, height = 0;
    if (status != 0 || !(size >> width >> height)) {
        ADD_FAILURE() << "xdotool could not read the size of the screen at " << onInput;
        return;
    }
    runCommand(onInput + "xdotool mousemove " + std::to_string(width - 1) + " " +
                   std::to_string(height - 1) + " 2>&1",
               &status);
    EXPECT_EQ(status, 0) << "xdotool could not park the pointer at " << onInput;
}

void pressButton(const Demo &demo) {
    xdotool(demo, "mousedown 1");
}

void releaseButton(const Demo &demo) {
    xdotool(demo, "mouseup 1");
}

void pressReturnIn(const Demo &demo, const WindowInfo &window) {
    int status = 0;
    // wine lists a box before it can take the focus: the press is tried until it can.
    waitUntil(
        [&] {
            runCommand(onWindowServer(demo.platform) + "xdotool windowfocus --sync " +
                           window.frame + " key Return 2>&1",
                       &status);
            return status == 0;
        },
        guardMs(demo, PLATFORM_GUARD));
    EXPECT_EQ(status, 0) << "xdotool could not press Return in " << window.frame;
}

size_t closeWindow(Demo &demo, const WindowInfo &window) {
    if (platformRow(demo.platform).screen == Screen::Weston) {
        // weston cannot ask a window to close: click the close button libdecor draws at
        // the right end of the title bar. Reaching it leaves the window's surface, and the
        // press activates the window: events of their own. The release closes it.
        movePointer(demo, window.x + window.width - 16, window.y - 13);
        if (waitForIdle(demo) == 0) {
            return 0;
        }
        pressButton(demo);
        const size_t settled = waitForIdle(demo);
        if (settled > 0) {
            releaseButton(demo);
        }
        return settled;
    }
    const size_t settled = waitForIdle(demo);
    return sendCloseRequest(demo, window) ? settled : 0;
}

bool sendCloseRequest(const Demo &demo, const WindowInfo &window) {
    int status = 0;
    runCommand(onWindowServer(demo.platform) + TESSOLUME_SEND_WM_DELETE + " " + window.frame +
                   " 2>&1",
               &status);
    EXPECT_EQ(status, 0) << "send_wm_delete failed for " << window.frame;
    return status == 0;
}

SDL_Surface *screenshotWindow(const Demo &demo, const WindowInfo &window) {
    if (readFromWeston(demo.platform)) {
        // weston composes the window into its output: read that and cut the window out.
        SDL_Surface *output = screenshotOutput();
        if (!output) {
            return nullptr;
        }
        SDL_Surface *rgb = SDL_CreateRGBSurfaceWithFormat(0, window.width, window.height, 24,
                                                          SDL_PIXELFORMAT_RGB24);
        SDL_SetSurfaceBlendMode(output, SDL_BLENDMODE_NONE);
        SDL_Rect area = {window.x, window.y, window.width, window.height};
        SDL_BlitSurface(output, &area, rgb, nullptr);
        SDL_FreeSurface(output);
        return rgb;
    }
    const std::string path = makeWorkDir() + "/screenshot.png";
    int status = 0;
    runCommand(onWindowServer(demo.platform) + "import -window " + window.id + " " + path + " 2>&1",
               &status);
    if (status != 0) {
        ADD_FAILURE() << "import failed for window " << window.id;
        return nullptr;
    }
    return loadScreenshot(path, SDL_PIXELFORMAT_RGB24);
}

Rgb pixelAt(const SDL_Surface *rgb24, int x, int y) {
    const Uint8 *p = static_cast<const Uint8 *>(rgb24->pixels) + y * rgb24->pitch + 3 * x;
    return {p[0], p[1], p[2]};
}

std::string toString(const Rgb &colour) {
    return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
           std::to_string(colour.b) + ")";
}

std::string keepPictures(const std::string &name, SDL_Surface *actual, SDL_Surface *expected) {
    const std::string dir = makeWorkDir();
    const std::string base = dir + "/" + name;
    IMG_SavePNG(actual, (base + "-actual.png").c_str());
    IMG_SavePNG(expected, (base + "-expected.png").c_str());
    std::string kept = base + "-actual.png, " + base + "-expected.png";
    if (actual->w == expected->w && actual->h == expected->h) {
        SDL_Surface *difference =
            SDL_CreateRGBSurfaceWithFormat(0, actual->w, actual->h, 24, SDL_PIXELFORMAT_RGB24);
        for (int y = 0; y < actual->h; ++y) {
            Uint8 *row = static_cast<Uint8 *>(difference->pixels) + y * difference->pitch;
            for (int x = 0; x < actual->w; ++x) {
                const Rgb a = pixelAt(actual, x, y), b = pixelAt(expected, x, y);
                const int channels[] = {a.r - b.r, a.g - b.g, a.b - b.b};
                for (int c = 0; c < 3; ++c) {
                    row[3 * x + c] = static_cast<Uint8>(std::min(255, 16 * abs(channels[c])));
                }
            }
        }
        IMG_SavePNG(difference, (base + "-difference.png").c_str());
        SDL_FreeSurface(difference);
        kept += ", " + base + "-difference.png";
    }
    return "pictures kept: " + kept;
}
