# qm_system_test(<test> <test source> <server> <server source> <define> [property value...]): a test
# binary of protocol clients against a dedicated fps server program built for it; the test finds the
# server's path in the <define> macro, and the properties go to each discovered test
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/protoclient.cmake)
function(qm_system_test test testsource server serversource define)
  add_executable(${server} ${serversource})
  target_link_libraries(${server} PRIVATE qmfpsmodule qmfps qmnet qmcore qmcommon)
  add_executable(${test} ${testsource})
  target_link_libraries(${test} PRIVATE qmprotoclient qmfps qmcore qmcommon GTest::gtest GTest::gtest_main)
  add_dependencies(${test} ${server})
  target_compile_definitions(${test} PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_BINARY_DIR="${CMAKE_BINARY_DIR}"
                             ${define}="$<TARGET_FILE:${server}>")
  gtest_discover_tests(${test} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARGN})
endfunction()
