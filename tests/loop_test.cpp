// loop_test: the render loop as a user sees it: one frame and one line per event.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

std::string counterLine(int n) {
    return "a=" + std::to_string(n) + ".000000";
}

// The demo started on a platform, its first frame drawn, the pointer brought in and the
// window's own start-up events drawn.
class StartedDemo : public DemoTest {
  protected:
    void SetUp() override {
        DemoTest::SetUp();
        if (stopped()) {
            return;
        }
        demo = startDemo(makeDemoDir(), {}, platform());
        ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window)) << "no window named Tessolume";
        ASSERT_TRUE(waitForFirstFrame(demo)) << "no frame drawn";
        movePointer(demo, window.x + window.width / 2, window.y + window.height / 2);
        settledLines = waitForIdle(demo);
        ASSERT_GT(settledLines, 0u) << "the demo did not settle";
    }

    Demo demo;
    WindowInfo window;
    size_t settledLines = 0;
};

class RunningDemo : public StartedDemo, public testing::WithParamInterface<Platform> {
    Platform platform() const override {
        return GetParam();
    }
};

// On Wayland the title is libdecor's drawing, which no tool here reads: there the window
// is the demo's drawing on the screen, and only its size is checked.
TEST_P(RunningDemo, WindowIsTitledTessolumeAnd640x480) {
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
}

TEST_P(RunningDemo, EachEventDrawsExactlyOneFrameAndLine) {
    for (int move = 1; move <= 5; ++move) {
        const size_t before = demoStdoutLines(demo).size();
        movePointer(demo, window.x + 100 + 40 * move, window.y + 100 + 20 * move);
        ASSERT_TRUE(waitForFrames(demo, before)) << "no frame for pointer move " << move;
        EXPECT_EQ(waitForIdle(demo), before + 1)
            << "pointer move " << move << " should give exactly one frame";
    }
    const std::vector<std::string> lines = demoStdoutLines(demo);
    ASSERT_FALSE(lines.empty());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], counterLine(static_cast<int>(i) + 1)) << "line " << i + 1;
    }
}

TEST_P(RunningDemo, WithoutEventsNoFrameIsDrawn) {
    SDL_Delay(1000);
    EXPECT_EQ(waitForIdle(demo), settledLines);
}

INSTANTIATE_TEST_SUITE_P(Platforms, RunningDemo, testing::ValuesIn(platformsWith(LOOP)),
                         [](const testing::TestParamInfo<Platform> &info) {
                             return platformName(info.param);
                         });

// Every way to end the demo takes one more pass: the last frame, its line, exit status 0.
enum class Quit { Sigterm, Sigint, WindowClose };

struct QuitCase {
    Platform platform;
    Quit quit;
};

void PrintTo(const QuitCase &c, std::ostream *os) {
    *os << platformName(c.platform) << "/" << static_cast<int>(c.quit);
}

class QuitWay : public StartedDemo, public testing::WithParamInterface<QuitCase> {
    Platform platform() const override {
        return GetParam().platform;
    }
};

TEST_P(QuitWay, DrawsOneLastFrameAndExitsZero) {
    switch (GetParam().quit) {
    case Quit::Sigterm:
        ASSERT_EQ(kill(demo.pid, SIGTERM), 0);
        break;
    case Quit::Sigint: // left at its default by startDemo, so SDL turns it into a quit
        ASSERT_EQ(kill(demo.pid, SIGINT), 0);
        break;
    case Quit::WindowClose:
        settledLines = closeWindow(demo, window);
        ASSERT_GT(settledLines, 0u) << "the demo did not settle before the close request";
        break;
    }
    ASSERT_TRUE(waitForExit(demo)) << "still running";
    EXPECT_EQ(demo.exitStatus, 0);
    const std::vector<std::string> lines = demoStdoutLines(demo);
    // A close request comes as the events its row names, one frame each.
    const size_t lastFrames =
        GetParam().quit == Quit::WindowClose ? platformRow(GetParam().platform).closeEvents : 1;
    ASSERT_EQ(lines.size(), settledLines + lastFrames);
    EXPECT_EQ(lines.back(), counterLine(static_cast<int>(lines.size())));
    EXPECT_TRUE(demoStderrLines(demo).empty());
}

// Each platform's ways to quit, from its row.
std::vector<QuitCase> quitCases() {
    std::vector<QuitCase> cases;
    for (const auto &[behaviour, quit] :
         {std::pair{QUIT_BY_SIGTERM, Quit::Sigterm}, std::pair{QUIT_BY_SIGINT, Quit::Sigint},
          std::pair{QUIT_BY_CLOSING, Quit::WindowClose}}) {
        for (Platform platform : platformsWith(behaviour)) {
            cases.push_back({platform, quit});
        }
    }
    return cases;
}

std::string quitCaseName(const testing::TestParamInfo<QuitCase> &info) {
    const char *quits[] = {"Sigterm", "Sigint", "WindowClose"};
    return std::string(platformName(info.param.platform)) +
           quits[static_cast<int>(info.param.quit)];
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWay, testing::ValuesIn(quitCases()), quitCaseName);

} // namespace
