# Tests that start the real program under Xvfb carry the label "window"; `./test.sh --fast` (and the
# first lane of ./test.sh) runs the others: `ctest -LE window`.

# qm_test(name [WINDOW] lib...): one GoogleTest binary from every .cpp in the calling folder;
# WINDOW when some of its tests start the program under Xvfb
function(qm_test name)
  set(libs ${ARGN})
  set(labels unit)
  if("${ARGV1}" STREQUAL "WINDOW")
    list(REMOVE_AT libs 0)
    set(labels window)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${labels})
endfunction()
