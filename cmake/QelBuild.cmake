# Compiler settings and the small helpers every CMakeLists of the project uses.
# Options are set per directory so they never leak into a project that includes this one.

add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(QEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The programs of this build (test binaries, the player and the tools the tests run) start
  # hundreds of times and are never shipped. Linked at a fixed address, a test binary skips
  # the two million relocations of the sanitizers' metadata at each start: 0.6 s of CPU
  # instead of 1.5 s for the largest.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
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

# Precompiled headers: the standard and core headers that nearly every engine source reads,
# and GoogleTest for the test binaries. Off by default under ccache, which caches no compile
# that reads a precompiled header; a build without them also shows a source that leans on
# a header it does not include.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(qel_pch_default OFF)
else()
  set(qel_pch_default ON)
endif()
option(QEL_PCH "Precompile the widest headers of the engine and of the tests" ${qel_pch_default})

# lld where the compiler can use it: it links a sanitizer test binary in a third of the
# CPU time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QEL_HAVE_LLD)
if(QEL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# qel_add_library(<target> [FOLDERS <folders below src/>...] [FILES <files below src/>...]
#                 [DEPS <targets and libraries>...])
# A static library of every .cpp and .c file in the folders given and of the single files
# given (the calling directory's sources when neither is given); sub-folders are not taken
# unless listed. Includes resolve from src/. Where a folder's sources belong to two layers,
# one library takes the folder and the other names its files of it: a file named in FILES
# goes to the library that names it, whichever comes first. A header without a source of
# its own that belongs to the library which does not take its folder is named too.
function(qel_add_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES;DEPS" ${ARGN})
  if(NOT ARG_FOLDERS AND NOT ARG_FILES)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${QEL_SOURCE_ROOT}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    return()
  endif()
  set(sources)
  foreach(folder ${ARG_FOLDERS})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${QEL_SOURCE_ROOT}/src/${folder}/*.cpp
         ${QEL_SOURCE_ROOT}/src/${folder}/*.c)
    set(taken 0)
    foreach(source ${folder_sources})
      file(RELATIVE_PATH relative ${QEL_SOURCE_ROOT}/src ${source})
      get_property(owner GLOBAL PROPERTY QEL_SOURCE_LIBRARY_${relative})
      if(owner)
        # Named by a library before this one.
        continue()
      endif()
      list(APPEND sources ${source})
      set_property(GLOBAL PROPERTY QEL_SOURCE_LIBRARY_${relative} ${target})
      set_property(GLOBAL APPEND PROPERTY QEL_PLACED_SOURCES ${relative})
      math(EXPR taken "${taken} + 1")
    endforeach()
    if(taken EQUAL 0)
      message(FATAL_ERROR "${target}: no sources in src/${folder}")
    endif()
    set_property(GLOBAL APPEND PROPERTY QEL_LIBRARY_FOLDERS_${target} ${folder})
  endforeach()
  foreach(relative ${ARG_FILES})
    set(source ${QEL_SOURCE_ROOT}/src/${relative})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${target}: no file src/${relative}")
    endif()
    get_property(owner GLOBAL PROPERTY QEL_SOURCE_LIBRARY_${relative})
    get_property(named GLOBAL PROPERTY QEL_SOURCE_NAMED_${relative})
    if(named)
      message(FATAL_ERROR "src/${relative} is named by both ${owner} and ${target}")
    endif()
    if(owner)
      # Taken with its folder by a library before this one: it leaves that library.
      get_target_property(owner_sources ${owner} SOURCES)
      list(REMOVE_ITEM owner_sources ${source})
      set_target_properties(${owner} PROPERTIES SOURCES "${owner_sources}")
    else()
      set_property(GLOBAL APPEND PROPERTY QEL_PLACED_SOURCES ${relative})
    endif()
    list(APPEND sources ${source})
    set_property(GLOBAL PROPERTY QEL_SOURCE_LIBRARY_${relative} ${target})
    set_property(GLOBAL PROPERTY QEL_SOURCE_NAMED_${relative} ON)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QEL_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY QEL_LIBRARY_DEPS_${target} ${ARG_DEPS})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${QEL_SOURCE_ROOT}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# qel_precompile_core_headers(<library>...)
# The libraries built on the core read the core's types, allocator, containers and strings
# and a few standard headers in nearly every source (at least two sources in three of each):
# precompiled once per library. Only such headers are taken, since a name a source
# declares for itself must not meet one it never included (the log class meets a local
# function named Log).
function(qel_precompile_core_headers)
  if(NOT QEL_PCH)
    return()
  endif()
  set(core ${QEL_SOURCE_ROOT}/src/EngineCore/LowLevel/Core)
  foreach(library ${ARGN})
    target_precompile_headers(${library} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<cstring$<ANGLE-R>;<cstdio$<ANGLE-R>;<cmath$<ANGLE-R>;<limits$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:${core}/Types.h;${core}/Memory.h;${core}/Array.h;${core}/String.h;${core}/HashTable.h;${core}/Vector3.h>")
  endforeach()
endfunction()

# qel_check_library_sources()
# Fails the configuration when a source below src/ is in no library, so that a new file or
# folder is placed in a layer on purpose rather than left out of the build. (A file named by
# two libraries already failed in qel_add_library.)
function(qel_check_library_sources)
  get_property(placed GLOBAL PROPERTY QEL_PLACED_SOURCES)
  file(GLOB_RECURSE all_sources RELATIVE ${QEL_SOURCE_ROOT}/src ${QEL_SOURCE_ROOT}/src/*.cpp ${QEL_SOURCE_ROOT}/src/*.c)
  foreach(source ${all_sources})
    if(NOT source IN_LIST placed)
      message(FATAL_ERROR "src/${source} is in no library of src/CMakeLists.txt")
    endif()
  endforeach()
  # The layer table for scripts/check-layers.py: each library with the libraries it links,
  # the folders each takes whole, then each source (and each header named in FILES) with
  # its library.
  get_property(libraries GLOBAL PROPERTY QEL_LIBRARIES)
  set(table "")
  foreach(library ${libraries})
    get_property(deps GLOBAL PROPERTY QEL_LIBRARY_DEPS_${library})
    set(linked)
    foreach(dep ${deps})
      if(dep IN_LIST libraries)
        list(APPEND linked ${dep})
      endif()
    endforeach()
    string(REPLACE ";" " " linked "${linked}")
    string(APPEND table "library ${library} ${linked}\n")
  endforeach()
  foreach(library ${libraries})
    get_property(folders GLOBAL PROPERTY QEL_LIBRARY_FOLDERS_${library})
    foreach(folder ${folders})
      string(APPEND table "folder ${library} ${folder}\n")
    endforeach()
  endforeach()
  foreach(source ${placed})
    get_property(owner GLOBAL PROPERTY QEL_SOURCE_LIBRARY_${source})
    string(APPEND table "source ${owner} ${source}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/qel-layers.txt "${table}")
endfunction()

# Test sources compiled together per unity batch (0: each alone). A batch reads the headers
# its files share and generates their inline code once: in the sanitizer build this takes a
# test binary's compile time to about 40%.
set(QEL_TEST_UNITY_BATCH 16 CACHE STRING "Test sources compiled together per unity batch (0: each alone)")
# Seconds a test binary may take to list its tests, however busy the machine.
set(QEL_TEST_LIST_TIMEOUT 600 CACHE STRING "Seconds a test binary may take to list its tests")

# qel_add_test_suite(<target> LAYER <library> [DEPS <targets>...])
# One GoogleTest executable of every .cpp file in the calling directory. Each suite becomes
# one CTest test that runs all its cases in one process (qel_run_tests_apart names those
# whose cases need a process each). The layer under test is linked whole, so the link
# itself shows that nothing in it calls a library above it.
function(qel_add_test_suite target)
  cmake_parse_arguments(ARG "" "LAYER" "DEPS" ${ARGN})
  if(NOT ARG_LAYER)
    message(FATAL_ERROR "${target}: name the LAYER it tests")
  endif()
  find_package(GTest REQUIRED)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${QEL_SOURCE_ROOT}/src ${QEL_SOURCE_ROOT}/tests)
  if(NOT TARGET QelTestMain)
    add_library(QelTestMain STATIC ${QEL_SOURCE_ROOT}/tests/TestMain.cpp)
    target_link_libraries(QelTestMain PUBLIC GTest::gtest)
    if(QEL_PCH)
      # GoogleTest and the standard headers the tests use most, precompiled once for every
      # test binary (its compile options are theirs).
      target_precompile_headers(QelTestMain PRIVATE <gtest/gtest.h> <string> <vector> <cstring> <cmath>
                                <cstdio> <cstdlib> <algorithm> <functional> <limits>)
    endif()
  endif()
  if(QEL_PCH)
    target_precompile_headers(${target} REUSE_FROM QelTestMain)
  endif()
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_LAYER}>" ${ARG_DEPS}
                        QelTestMain GTest::gtest)
  if(QEL_TEST_UNITY_BATCH GREATER 0)
    qel_compile_in_batches(${target} ${sources})
  endif()
  qel_list_tests_after_link(${target})
endfunction()

# qel_compile_in_batches(<target> <sources>...)
# Unity batches for a test binary: names local to a test file must not repeat in another
# file of its folder. The X11 and EGL headers define macros (Status, None, Bool) that would
# reach the files after them, so a source that includes them compiles alone.
function(qel_compile_in_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QEL_TEST_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's warning for a class of a header deriving from one in an anonymous namespace
    # takes every batched file for a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(source ${ARGN})
    file(STRINGS ${source} system_macros REGEX "^#include <(X11|EGL)/")
    if(system_macros)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# qel_list_tests_after_link(<target>)
# The binary's tests as CTest sees them (cmake/QelTestList.cmake): listed right after the
# link and again by CTest when that list is missing or stale, with a generous limit; a
# binary that cannot be listed is one failing test named after it, not the end of the run.
function(qel_list_tests_after_link target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(QEL_LIST_BINARY [==[$<TARGET_FILE:${target}>]==])
set(QEL_LIST_NAME ${target})
set(QEL_LIST_FILE [==[${list_file}]==])
set(QEL_LIST_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(QEL_LIST_ENVIRONMENT [==[QEL_SOURCE_ROOT=${QEL_SOURCE_ROOT}]==])
set(QEL_LIST_APART \"$<TARGET_PROPERTY:${target},QEL_TESTS_APART>\")
set(QEL_LIST_TIMEOUT ${QEL_TEST_LIST_TIMEOUT})
set(QEL_LIST_CMAKE [==[${CMAKE_COMMAND}]==])
set(QEL_LIST_SETTINGS [==[${include_file}]==])
include([==[${QEL_SOURCE_ROOT}/cmake/QelTestList.cmake]==])
")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D QEL_LIST_NOW=ON -P ${include_file}
    BYPRODUCTS ${list_file} VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# qel_run_tests_apart(<target> <suite>...)
# The suites of a test binary whose cases each need a process of their own (state that
# lives as long as the process), one CTest test per case. Say why beside the call.
function(qel_run_tests_apart target)
  set_property(TARGET ${target} APPEND PROPERTY QEL_TESTS_APART ${ARGN})
endfunction()
