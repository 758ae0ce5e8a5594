# Compiler settings and the small helpers every CMakeLists of the project uses.
# Options are set per directory so they never leak into a project that includes this one.

add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(QEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QEL_FUZZ)
  # coverage for libFuzzer in every library; the fuzz targets link the fuzzer's main
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(QEL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# qel_add_library(<target> [DEPS <targets and libraries>...])
# A static library of every .cpp file in the calling directory (not its sub-folders,
# which hold libraries of their own). Includes resolve from src/.
function(qel_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${QEL_SOURCE_ROOT}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# qel_add_test_suite(<target> [DEPS <targets>...])
# One GoogleTest executable of every .cpp file in the calling directory; each test case
# becomes a CTest test.
function(qel_add_test_suite target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${QEL_SOURCE_ROOT}/src ${QEL_SOURCE_ROOT}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QEL_SOURCE_ROOT=${QEL_SOURCE_ROOT}")
endfunction()
