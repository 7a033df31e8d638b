// demo_test: the fixture of every test that starts the demo.
#include "demo_test.h"

#include "commands.h"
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
    std::string why;
    if (!platformReady(platform(), &why)) {
        GTEST_SKIP() << why;
    }
    for (const std::string &tool : tools()) {
        if (!toolInstalled(tool, &why)) {
            GTEST_SKIP() << why;
        }
    }
}
