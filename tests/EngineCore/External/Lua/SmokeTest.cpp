/*
 * Runs one chunk that prints values of mixed types and then a doubly recursive Fibonacci, where
 * f(20) is 6765.
 */
#include "LuaTestHelper.h"
#include <gtest/gtest.h>

TEST(LuaSmoke, PrintsHello)
{
    LuaRunResult r = RunLua("print('hello', 1, 2.5, nil, true)\nlocal function f(n) if n < 2 then return n "
                            "end return f(n-1) + f(n-2) end print(f(20))");
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "hello\t1\t2.5\tnil\ttrue\n6765\n");
}
