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

# qel_add_library(<target> [FOLDERS <folders below src/>...] [DEPS <targets and libraries>...])
# A static library of every .cpp and .c file in the folders given (the calling directory
# when none is given); sub-folders are not taken unless listed. Includes resolve from src/.
function(qel_add_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS" ${ARGN})
  set(sources)
  if(ARG_FOLDERS)
    foreach(folder ${ARG_FOLDERS})
      file(GLOB folder_sources CONFIGURE_DEPENDS ${QEL_SOURCE_ROOT}/src/${folder}/*.cpp
           ${QEL_SOURCE_ROOT}/src/${folder}/*.c)
      if(NOT folder_sources)
        message(FATAL_ERROR "${target}: no sources in src/${folder}")
      endif()
      list(APPEND sources ${folder_sources})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY QEL_LIBRARY_FOLDERS ${ARG_FOLDERS})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${QEL_SOURCE_ROOT}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# qel_check_library_folders()
# Fails the configuration when a folder below src/ holds sources that no library lists, so
# a new folder is placed in a layer on purpose rather than left out of the build.
function(qel_check_library_folders)
  get_property(listed GLOBAL PROPERTY QEL_LIBRARY_FOLDERS)
  file(GLOB_RECURSE all_sources RELATIVE ${QEL_SOURCE_ROOT}/src ${QEL_SOURCE_ROOT}/src/*.cpp ${QEL_SOURCE_ROOT}/src/*.c)
  set(folders)
  foreach(source ${all_sources})
    get_filename_component(folder ${source} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    if(NOT folder IN_LIST listed)
      message(FATAL_ERROR "src/${folder} holds sources but no library in src/CMakeLists.txt lists it")
    endif()
  endforeach()
endfunction()

# qel_add_test_suite(<target> LAYER <library> [DEPS <targets>...])
# One GoogleTest executable of every .cpp file in the calling directory; each test case
# becomes a CTest test. The layer under test is linked whole, so the link itself shows
# that nothing in it calls a library above it.
function(qel_add_test_suite target)
  cmake_parse_arguments(ARG "" "LAYER" "DEPS" ${ARGN})
  if(NOT ARG_LAYER)
    message(FATAL_ERROR "${target}: name the LAYER it tests")
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${QEL_SOURCE_ROOT}/src ${QEL_SOURCE_ROOT}/tests)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_LAYER}>" ${ARG_DEPS}
                        GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QEL_SOURCE_ROOT=${QEL_SOURCE_ROOT}")
endfunction()
