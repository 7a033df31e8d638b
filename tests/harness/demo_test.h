// demo_test: the fixture of every test that starts the demo. It skips the test, with the
// reason, where the test's platform is not set up or a program the test runs is missing,
// but fails it where the platform's own test command left it out; while the build lists
// the tests' labels, it records the test's and skips it.
#pragma once

#include "platforms.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class DemoTest : public testing::Test {
  protected:
    // A fixture's own SetUp calls this first, and returns if stopped().
    void SetUp() override;
    bool stopped() const {
        return IsSkipped() || HasFailure();
    }
    // Skips the test where `platform` is not set up or a program or driver it needs is missing,
    // and fails it where the command running the tests is the one that sets the platform
    // up (SUITE_SET_UP names it). `role` begins the message, such as "no reference: ".
    void requirePlatform(Platform platform, const std::string &role = "");
    // The platform the test runs the demo on.
    virtual Platform platform() const {
        return Platform::X11;
    }
    // The programs the test runs beyond its platform's own.
    virtual std::vector<std::string> tools() const {
        return {};
    }
};

template <typename Param>
class DemoTestWithParam : public DemoTest, public testing::WithParamInterface<Param> {};
