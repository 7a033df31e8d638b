// harness: everything a test of the running demo uses, by concern: the platforms it runs
// on (platforms.h) and what the scripts set up for them (test_variables.h), the demo's
// process (demo_process.h), its idle state (idle.h), its screen (screen.h), its log lines
// (log_lines.h), big pictures to load (photograph.h), the commands the tests run
// (commands.h), scratch folders (work_files.h), shaders of the tests' own (test_shaders.h),
// the processes' lines in /proc (proc_stat.h) and the fixture of every such test
// (demo_test.h).
#pragma once

#include "commands.h"
#include "demo_process.h"
#include "demo_test.h"
#include "idle.h"
#include "log_lines.h"
#include "photograph.h"
#include "platforms.h"
#include "proc_stat.h"
#include "screen.h"
#include "test_shaders.h"
#include "test_variables.h"
#include "work_files.h"
