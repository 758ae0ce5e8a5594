// Compile-time checks that an operation stands under its name with exactly the type given: a
// missing, renamed or re-typed operation fails the build, and nothing is left for a test to run.
#pragma once

#include <type_traits>

// QEL_EXPECT_OPERATION(&Class::Name, type): the type last, so that it may hold commas.
#define QEL_EXPECT_OPERATION(pointer, ...)                                                                   \
    static_assert(std::is_same<decltype(pointer), __VA_ARGS__>::value, #pointer " has another type")
