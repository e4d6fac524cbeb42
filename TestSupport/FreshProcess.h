#pragma once

// For a test of what a process does once: a start-up pass whose entries run
// once per process, a process-wide object made on first use. Called first in
// the test's body: it runs the test again, alone, in a new process of this
// program, makes that run's failure (a failed check, a crash, a sanitizer
// report) this test's failure and answers true, and the body returns; in the
// new process it answers false and the body runs there. So the test sees a
// process in which nothing ran before it, whatever ran here and however often.
// Repeated (--gtest_repeat), the test runs in a new process the first time
// only: that run's result would be the same.
bool RunTestInFreshProcess();
