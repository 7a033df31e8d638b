// loop_test: the render loop as a user sees it: one frame and one line per event.
#include <csignal>
#include <gtest/gtest.h>
#include <string>

#include "harness.h"

namespace {

std::string counterLine(int n) {
    return "a=" + std::to_string(n) + ".000000";
}

class RunningDemo : public testing::Test {
  protected:
    void SetUp() override {
        demo = startDemo(makeDemoDir());
        ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window)) << "no window named Tessolume";
        ASSERT_TRUE(waitForFirstFrame(demo)) << "no frame drawn";
        // Bring the pointer in, then let the window's own start-up events drain.
        movePointer(window.x + window.width / 2, window.y + window.height / 2);
        settledLines = waitForIdle(demo);
        ASSERT_GT(settledLines, 0u) << "the demo did not settle";
    }

    Demo demo;
    WindowInfo window;
    size_t settledLines = 0;
};

TEST_F(RunningDemo, WindowIsTitledTessolumeAnd640x480) {
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
}

TEST_F(RunningDemo, EachEventDrawsExactlyOneFrameAndLine) {
    for (int move = 1; move <= 5; ++move) {
        const size_t before = demoStdoutLines(demo).size();
        movePointer(window.x + 100 + 40 * move, window.y + 100 + 20 * move);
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

TEST_F(RunningDemo, WithoutEventsNoFrameIsDrawn) {
    SDL_Delay(1000);
    EXPECT_EQ(waitForIdle(demo), settledLines);
}

// Every way to end the demo takes one more pass: the last frame, its line, exit status 0.
enum class Quit { Sigterm, Sigint, WindowClose };

class QuitWay : public RunningDemo, public testing::WithParamInterface<Quit> {};

TEST_P(QuitWay, DrawsOneLastFrameAndExitsZero) {
    switch (GetParam()) {
    case Quit::Sigterm:
        ASSERT_EQ(kill(demo.pid, SIGTERM), 0);
        break;
    case Quit::Sigint: // left at its default by startDemo, so SDL turns it into a quit
        ASSERT_EQ(kill(demo.pid, SIGINT), 0);
        break;
    case Quit::WindowClose: {
        int status = 0;
        runCommand(std::string(TESSOLUME_SEND_WM_DELETE) + " " + window.id + " 2>&1", &status);
        ASSERT_EQ(status, 0);
        break;
    }
    }
    ASSERT_TRUE(waitForExit(demo)) << "still running";
    EXPECT_EQ(demo.exitStatus, 0);
    const std::vector<std::string> lines = demoStdoutLines(demo);
    // A close request comes as a window event and then a quit event: one frame each.
    const size_t lastFrames = GetParam() == Quit::WindowClose ? 2 : 1;
    ASSERT_EQ(lines.size(), settledLines + lastFrames);
    EXPECT_EQ(lines.back(), counterLine(static_cast<int>(lines.size())));
    EXPECT_TRUE(demoStderrLines(demo).empty());
}

std::string quitName(const testing::TestParamInfo<Quit> &info) {
    const char *names[] = {"Sigterm", "Sigint", "WindowClose"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWay,
                         testing::Values(Quit::Sigterm, Quit::Sigint, Quit::WindowClose), quitName);

} // namespace
