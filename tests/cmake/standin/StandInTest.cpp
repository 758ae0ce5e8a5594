// A stand-in test binary for the test list test: a suite of two cases, a case that fails
// when QEL_STANDIN_FAIL is set, a suite whose cases run apart and one that skips itself.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(StandInFirst, Passes) {}

TEST(StandInFirst, PassesToo) {}

TEST(StandInSecond, FailsWhenAsked)
{
    EXPECT_EQ(std::getenv("QEL_STANDIN_FAIL"), nullptr);
}

TEST(StandInApart, One) {}

TEST(StandInApart, Two) {}

TEST(StandInSkipped, SkipsItself)
{
    GTEST_SKIP() << "a stand-in that cannot run here";
}
