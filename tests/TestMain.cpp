// The test binaries' entry point: GoogleTest's own, except that a run in which every
// selected test skipped itself ends with the status CTest counts as skipped, so a suite
// that could not run here does not show as passed.
#include <gtest/gtest.h>

namespace
{
const int kAllSkippedStatus = 77;
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest &run = *testing::UnitTest::GetInstance();
    if (status == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kAllSkippedStatus;
    return status;
}
