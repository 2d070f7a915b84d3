# qm_program(<target> [source or object...] LIBS <lib>...): the program's entry (engine/main/main.cpp)
# over the engine's libraries, each linked whole so that files holding only registrations (settings,
# commands, game modules) are not dropped by the linker; the extra sources pick the game modules.
function(qm_program target)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  set(libs)
  foreach(lib qmfx qmsurfaces qmdecals qmsoftfx qmparticles qmframe qmeditslots qmedit qmmodelclient qmmodel qmclient qmui qmgui qmtextlayout qmrender qmgeometry qmclientbase qmrenderbase qmfxrules qmview qmsound qmnet qmworld qmplatform qmcore qmcommon)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  # the map editor and its windowed slots
  foreach(lib qmeditorview qmeditor)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(whole)
  foreach(lib ${libs})
    list(APPEND whole $<TARGET_FILE:${lib}>)
  endforeach()
  add_executable(${target} ${CMAKE_SOURCE_DIR}/engine/main/main.cpp ${CMAKE_SOURCE_DIR}/engine/main/clientservices.cpp
                           ${arg_UNPARSED_ARGUMENTS})
  target_link_options(${target} PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive)
  target_link_libraries(${target} PRIVATE ${arg_LIBS} ${libs})
endfunction()

# qm_dedicatedprogram(<target> [source or object...] LIBS <lib>...): the dedicated server's own build,
# the program's -d path over the headless libraries alone, each linked whole as above, so that what only a
# windowed library fills stays unfilled here (the wiring check runs it as the dedicated server). Its entry
# is dedicatedmain (engine/client/programstart.h); LIBS are the game modules' libraries.
function(qm_dedicatedprogram target)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  set(libs ${arg_LIBS} qmclientbase qmrenderbase qmeditor qmmodel qmnet qmworld qmplatform qmcore qmcommon)
  set(whole)
  foreach(lib ${libs})
    list(APPEND whole $<TARGET_FILE:${lib}>)
  endforeach()
  add_executable(${target} ${CMAKE_SOURCE_DIR}/engine/main/dedicatedmain.cpp ${arg_UNPARSED_ARGUMENTS})
  target_link_options(${target} PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive)
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()
