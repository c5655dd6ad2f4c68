# One ctest test per GoogleTest suite rather than per case. Under the sanitizers a test process spends
# seconds in start-up before its first assertion, so a process per case costs more than the cases do.
# The suites are listed from the runner when ctest starts (as gtest_discover_tests' PRE_TEST mode does), so
# a new suite needs no reconfigure; a failing case is still named in the suite's output.
#
#   wump_add_suite_tests(<target> HOME <dir> [X_DISPLAY])
#
# HOME points the runner's home and config folders into the build tree; X_DISPLAY makes every suite wait
# for the private Xvfb fixture and take the display lock, as the window tests need.
set(WUMP_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake)

function(wump_add_suite_tests target)
  cmake_parse_arguments(arg "X_DISPLAY" "HOME" "" ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"execute_process(COMMAND \"${CMAKE_COMMAND}\"
  \"-DEXE=$<TARGET_FILE:${target}>\" \"-DOUT=${list_file}\" \"-DPREFIX=${target}\"
  \"-DHOME_DIR=${arg_HOME}\" \"-DX_DISPLAY=${arg_X_DISPLAY}\"
  -P \"${WUMP_LIST_SUITES_SCRIPT}\")
include(\"${list_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
