// demo_test: the fixture of every test that starts the demo.
#include "demo_test.h"

#include "commands.h"
#include "screen.h"
#include "test_variables.h"

#include <fstream>

void DemoTest::SetUp() {
    const PlatformRow &row = platformRow(platform());
    const std::string labels = valueOf(LIST_LABELS);
    if (!labels.empty()) {
        // The build gives ctest's case of this test its platform's labels: the test command
        // that sets it up, and the platform's name.
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        std::ofstream(labels, std::ios::app) << info->test_suite_name() << "." << info->name()
                                             << "|" << row.suite << "|" << row.name << "\n";
        GTEST_SKIP() << "only listing the tests' labels";
    }
    requirePlatform(platform());
    std::string why;
    for (const std::string &tool : tools()) {
        if (!stopped() && !toolInstalled(tool, &why)) {
            GTEST_SKIP() << why;
        }
    }
}

void DemoTest::requirePlatform(Platform platform, const std::string &role) {
    const PlatformRow &row = platformRow(platform);
    std::string why;
    // A tool the release does not have (wine, at times, in Debian testing) leaves its
    // platform out of every set-up: that is a skip, with the reason, even where the test
    // command sets the platform up. Where the release has it, the command installs it.
    for (const char *tool : row.tools) {
        if (!toolInstalled(tool, &why)) {
            GTEST_SKIP() << role << why;
        }
    }
    if (!platformSetUp(platform, &why)) {
        // The test command that sets the platform up names itself: there a platform left out
        // is a fault of its set-up, which a skip would hide.
        if (valueOf(SUITE_SET_UP) == row.suite) {
            GTEST_FAIL() << role << "the " << row.name
                         << " platform is missing from this run's set-up: " << why;
        }
        GTEST_SKIP() << role << why;
    }
    if (!vulkanDriverInstalled(platform, &why)) {
        GTEST_SKIP() << role << why;
    }
    parkPointer(platform);
}
