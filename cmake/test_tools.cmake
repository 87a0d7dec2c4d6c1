# What the tests run with, looked up once. A test whose tool is missing still exists and fails
# with one line naming what to install, so a partial machine shows what it lacks instead of a
# test that cannot start.

# The C++ test programs use GoogleTest. Without it the programs still build and install; each
# program's GoogleTest tables become one failing test that names the packages.
set(TARVO_GTEST OFF)
if(BUILD_TESTING)
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(TARVO_GTEST ON)
    include(GoogleTest)
  else()
    message(STATUS "GoogleTest not found (libgtest-dev, libgmock-dev): the C++ test programs "
                   "are left out, and each program gets one failing test that says so")
  endif()
endif()

# A command that fails at once with one line on standard error: the stand-in for a missing tool.
function(tarvo_missing_command out what)
  set(${out} sh -c [[echo "$0" >&2 && false]] "${what}" PARENT_SCOPE)
endfunction()

# The interpreter of the Python test drivers (the tests' own, not the service's: the shell always
# starts /usr/bin/python3).
find_program(TARVO_PYTHON3 python3)
if(TARVO_PYTHON3)
  set(TARVO_PYTHON ${TARVO_PYTHON3})
else()
  tarvo_missing_command(TARVO_PYTHON "python3 is missing (apt-get install python3)")
endif()

# The one test that stands for a program's GoogleTest tables when GoogleTest is missing.
function(tarvo_gtest_missing program)
  if(BUILD_TESTING AND NOT TARVO_GTEST)
    tarvo_missing_command(command
      "GoogleTest is missing (apt-get install libgtest-dev libgmock-dev): C++ tests of the ${program} were not built")
    add_test(NAME ${program}.unit.GoogleTestMissing COMMAND ${command})
    set_tests_properties(${program}.unit.GoogleTestMissing PROPERTIES LABELS unit)
  endif()
endfunction()
