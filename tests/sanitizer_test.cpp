// sanitizer_test: in the sanitizer build, a leak of the program's own still fails its run,
// with the driver's threads kept out of the verdict as in every other run of that build.
#include <gtest/gtest.h>
#include <string>

#include "harness.h"

namespace {

// The exit status the sanitizer build's runs give for a report (see run-sanitized.sh.in).
const int SANITIZER_REPORT_STATUS = 86;

class LeakCheck : public DemoTest {};

TEST_F(LeakCheck, ALeakOfOursFailsTheRun) {
    const std::string dir = makeDemoDir();
    Demo demo = startDemo(dir, shimEnv(dir, {{"TESSOLUME_TEST_FAULT", "leak"}}));
    ASSERT_TRUE(drawThenSigterm(demo));
    EXPECT_EQ(demo.exitStatus, SANITIZER_REPORT_STATUS);
    const std::string report = readFile(dir + "/stderr.txt");
    EXPECT_NE(report.find("Direct leak of 64 byte(s) in 1 object(s)"), std::string::npos) << report;
}

} // namespace
