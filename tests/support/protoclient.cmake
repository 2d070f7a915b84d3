# qmprotoclient: the headless fps protocol test client; include() this from a test folder that needs it
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PROTOENET REQUIRED libenet)
add_library(qmprotoclient STATIC ${CMAKE_CURRENT_LIST_DIR}/protoclient.cpp)
target_include_directories(qmprotoclient PUBLIC ${PROTOENET_INCLUDE_DIRS})
target_link_libraries(qmprotoclient PUBLIC qmfps qmcommon ${PROTOENET_LIBRARIES})
