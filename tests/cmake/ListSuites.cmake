# Run by ctest at start-up (see SuiteTests.cmake): lists the suites of the runner EXE and writes to OUT one
# add_test per suite, named PREFIX:Suite. A runner that cannot list its tests becomes one failing test, so a
# broken build never passes as "no tests".
set(env "HOME=${HOME_DIR};XDG_CONFIG_HOME=${HOME_DIR}/.config")
set(extra "")
if(X_DISPLAY)
  # The window tests share the one X server, its pointer and its focus: they run alone, so nothing else moves
  # the pointer or takes the focus meanwhile.
  set(extra "FIXTURES_REQUIRED wump_xvfb RESOURCE_LOCK wump_x_display RUN_SERIAL TRUE")
endif()

execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 300)
if(NOT result EQUAL 0)
  file(WRITE "${OUT}" "add_test(\"${PREFIX}:listing\" \"${CMAKE_COMMAND}\" -E false)\n")
  message(WARNING "${EXE} --gtest_list_tests failed (${result}): ${errors}")
  return()
endif()

# Case lines are indented and may carry printed parameters with any characters; only the suite lines
# ("Suite." or "Instance/Suite.", perhaps followed by a type comment) are kept.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    string(APPEND script "add_test(\"${PREFIX}:${suite}\" \"${EXE}\" \"--gtest_filter=${suite}.*\")\n"
                         "set_tests_properties(\"${PREFIX}:${suite}\" PROPERTIES ENVIRONMENT \"${env}\" ${extra})\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
