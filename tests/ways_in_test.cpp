// ways_in_test: the demo as people start it without the scripts: from its build folder,
// installed by CMake, and from the Debian package's files, from any working folder.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "harness.h"

namespace {

class WaysIn : public DemoTest {
  protected:
    // Starts `command` (a shell command that runs the demo) with its output in a fresh
    // folder, and checks that it draws, quits on SIGTERM with status 0 and logs nothing.
    void expectRunsAsBuilt(const std::string &command) {
        const std::string dir = makeWorkDir();
        // The launcher's words come first; the demo's own path goes to the shell as $1.
        Demo demo = startDemoUnder({"sh", "-c", command, "sh"}, dir, {}, platform());
        ASSERT_TRUE(drawThenSigterm(demo));
        EXPECT_EQ(demo.exitStatus, 0);
        EXPECT_TRUE(demoStderrLines(demo).empty()) << demoStderrLines(demo).front();
    }
};

TEST_F(WaysIn, TheBuildFolderHasTheDataBesideTheDemo) {
    expectRunsAsBuilt("cd \"$(dirname \"$1\")\" && exec ./tessolume");
}

TEST_F(WaysIn, TheInstalledDemoRunsFromAnyFolder) {
    const std::string prefix = makeWorkDir() + "/prefix";
    int status = 0;
    const std::string output = runCommand(
        "cmake --install \"" TESSOLUME_BUILD_DIR "\" --prefix \"" + prefix + "\" 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    expectRunsAsBuilt("cd / && exec \"" + prefix + "/bin/tessolume\"");
}

// The .deb that scripts/package.sh wrote (scripts/test.sh runs it first), its files unpacked
// where they would install: the launcher finds the program and its data from its own place.
TEST_F(WaysIn, TheDebianPackagesLauncherRunsFromAnyFolder) {
    int status = 0;
    const std::string deb =
        runCommand("ls \"" TESSOLUME_SOURCE_DIR "/dist/\"tessolume_*.deb 2>/dev/null", &status);
    if (status != 0 || deb.empty()) {
        const char *setUp = getenv("TESSOLUME_SUITE_SET_UP");
        if (setUp && std::string(setUp) == "main") {
            FAIL() << "no dist/tessolume_*.deb: scripts/test.sh runs scripts/package.sh first";
        }
        GTEST_SKIP() << "no dist/tessolume_*.deb: scripts/package.sh writes it";
    }
    const std::string tree = makeWorkDir() + "/root";
    const std::string output = runCommand("dpkg-deb --extract \"" + deb.substr(0, deb.find('\n')) +
                                              "\" \"" + tree + "\" 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << output;
    expectRunsAsBuilt("cd /tmp && exec \"" + tree + "/usr/bin/tessolume\"");
}

} // namespace
