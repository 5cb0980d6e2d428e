# Our own code builds with warnings as errors; third-party sources are compiled quietly.
function(dav_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false overlaps in std::string concatenation at -O3 (its bug 105651).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# A library of one folder with our warnings. What it may link is in cmake/Layers.txt.
function(dav_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  dav_warnings(${name})
  # The folder whose layer the library belongs to, checked by dav_check_layer_links.
  dav_current_folder(folder)
  set_target_properties(${name} PROPERTIES DAV_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY DAV_LIBRARIES ${name})
endfunction()

# What every test is told of the build: where its programs are and where the sources are.
set(DAV_TEST_ENVIRONMENT "DAV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;DAV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

# A test executable of one folder of tests, registered with CTest, linked with the shared
# fixtures that DAV_TEST_SUPPORT names.
# LOCKS names shared resources (ctest RESOURCE_LOCK) that the binary's tests must not use
# at the same time as other tests holding the same lock. Tests of suites whose name ends in
# "SoakTest" carry the label "soak": long runs that "./run test" leaves out.
# NOT_ON_WINDOWS names tests (Suite.Name patterns) of what Windows does not have, such as
# POSIX permission bits; the Windows build leaves them out.
function(dav_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LOCKS;NOT_ON_WINDOWS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()  # a test folder with no tests yet
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} ${DAV_TEST_SUPPORT} GTest::gtest GTest::gtest_main GTest::gmock)
  dav_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Listing the tests runs the program; under Wine on a loaded machine that takes longer.
  # There the program runs through a script that retries a listing Wine left hanging.
  set(discovery_timeout 60)
  if(CMAKE_CROSSCOMPILING)
    set(discovery_timeout 300)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/run-under-wine)
  endif()
  set(excluded "*SoakTest.*")
  if(WIN32 AND ARG_NOT_ON_WINDOWS)
    list(JOIN ARG_NOT_ON_WINDOWS ":" windows_excluded)
    string(APPEND excluded ":${windows_excluded}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${discovery_timeout} TEST_FILTER "-${excluded}"
    TEST_LIST ${name}_TESTS)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${discovery_timeout} TEST_FILTER "*SoakTest.*"
    TEST_LIST ${name}_SOAK_TESTS PROPERTIES LABELS soak)
  # Discovery hands its PROPERTIES through several list expansions, which cut a value holding
  # ";" (two variables of ENVIRONMENT, two locks) into separate arguments. Those properties
  # are set instead by a CTest script that runs after discovery, on the tests it listed.
  set(properties "ENVIRONMENT [==[${DAV_TEST_ENVIRONMENT}]==]")
  if(ARG_LOCKS)
    string(APPEND properties " RESOURCE_LOCK [==[${ARG_LOCKS}]==]")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}"
    "foreach(list ${name}_TESTS ${name}_SOAK_TESTS)\n"
    "  if(\${list})\n"
    "    set_tests_properties(\${\${list}} PROPERTIES ${properties})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
