# Turns a GoogleTest binary's list of tests into CTest tests: one test per suite (one
# process runs all its cases), or one per case for the suites named to run apart. The build
# lists each binary right after linking it; CTest lists it again when that list is missing,
# older than the binary or its settings, or failed. A binary that cannot be listed becomes
# one failing test named after it that shows why, so the other tests still run.
#
# Read by CTest through the include file qel_add_test_suite writes, which sets:
#   QEL_LIST_BINARY, QEL_LIST_NAME (the binary's target), QEL_LIST_FILE (the CTest file
#   written), QEL_LIST_DIRECTORY (the tests' working directory), QEL_LIST_ENVIRONMENT,
#   QEL_LIST_APART (suites whose cases run one per process), QEL_LIST_TIMEOUT (seconds),
#   QEL_LIST_CMAKE (the cmake program), QEL_LIST_SETTINGS (that include file).
# Run with cmake -P after the link with QEL_LIST_NOW set: it only lists and writes.
# Run with cmake -P with QEL_LIST_REPORT set to a failure file: prints it and fails.

cmake_minimum_required(VERSION 3.20)

if(QEL_LIST_REPORT)
  file(READ "${QEL_LIST_REPORT}" report)
  message(FATAL_ERROR "${report}")
endif()

set(failure_file "${QEL_LIST_FILE}.failed")

# Writes QEL_LIST_FILE from the binary's list, or the failure file when it cannot be listed.
function(qel_list_tests)
  file(REMOVE "${QEL_LIST_FILE}" "${failure_file}")
  if(NOT EXISTS "${QEL_LIST_BINARY}")
    file(WRITE "${failure_file}" "${QEL_LIST_NAME}: the test binary ${QEL_LIST_BINARY} is not built\n")
    return()
  endif()
  execute_process(COMMAND "${QEL_LIST_BINARY}" --gtest_list_tests
                  WORKING_DIRECTORY "${QEL_LIST_DIRECTORY}"
                  TIMEOUT ${QEL_LIST_TIMEOUT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    file(WRITE "${failure_file}"
         "${QEL_LIST_NAME}: listing its tests (${QEL_LIST_BINARY} --gtest_list_tests, "
         "at most ${QEL_LIST_TIMEOUT} s) failed: ${result}\n${output}${errors}")
    return()
  endif()

  # Lines without indentation name a suite ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
  # indented lines its cases ("  Case" or "  Case/0  # GetParam() = ...").
  string(REGEX REPLACE "[][;]" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite})
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)" AND suite)
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT suites)
    file(WRITE "${failure_file}" "${QEL_LIST_NAME}: ${QEL_LIST_BINARY} lists no tests\n${output}")
    return()
  endif()

  # The test main ends with 77 when every test it ran skipped itself (tests/TestMain.cpp).
  set(properties "WORKING_DIRECTORY [==[${QEL_LIST_DIRECTORY}]==] ENVIRONMENT [==[${QEL_LIST_ENVIRONMENT}]==] LABELS ${QEL_LIST_NAME} SKIP_RETURN_CODE 77")
  set(script "")
  foreach(suite IN LISTS suites)
    list(LENGTH cases_${suite} count)
    if(suite IN_LIST QEL_LIST_APART)
      foreach(case IN LISTS cases_${suite})
        string(APPEND script "add_test([==[${suite}.${case}]==] [==[${QEL_LIST_BINARY}]==] [==[--gtest_filter=${suite}.${case}]==])\n"
               "set_tests_properties([==[${suite}.${case}]==] PROPERTIES ${properties})\n")
      endforeach()
    else()
      # The suite's case count stands for its cost, so CTest starts the long suites first.
      string(APPEND script "add_test([==[${suite}]==] [==[${QEL_LIST_BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${suite}]==] PROPERTIES ${properties} COST ${count})\n")
    endif()
  endforeach()
  file(WRITE "${QEL_LIST_FILE}" "${script}")
endfunction()

if(QEL_LIST_NOW)
  qel_list_tests()
  return()
endif()

# Listed again when the binary, these settings or this script changed since.
if(NOT EXISTS "${QEL_LIST_FILE}" OR "${QEL_LIST_BINARY}" IS_NEWER_THAN "${QEL_LIST_FILE}"
   OR "${QEL_LIST_SETTINGS}" IS_NEWER_THAN "${QEL_LIST_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${QEL_LIST_FILE}")
  qel_list_tests()
endif()
if(EXISTS "${QEL_LIST_FILE}")
  include("${QEL_LIST_FILE}")
else()
  add_test("${QEL_LIST_NAME}" "${QEL_LIST_CMAKE}" -D "QEL_LIST_REPORT=${failure_file}" -P "${CMAKE_CURRENT_LIST_FILE}")
endif()
