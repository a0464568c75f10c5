# clinic_library(NAME DIR... LIBS ...): a static library of every .cpp/.h found
# directly in the given folders (relative to the current source folder).
function(clinic_library name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
                                  ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${name} STATIC ${srcs})
  foreach(d ${A_DIRS})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# clinic_test(NAME DIR LIBS ... [SANITIZE address|thread ...]): one GoogleTest
# program of every .cpp in the folder, registered with CTest. Tests that need
# the scratch servers read their addresses from the environment that
# scripts/test exports.
#
# TIMEOUT (seconds, default 1200) only catches a hang: every test that uses
# the database builds a clinic schema of its own, and the server builds
# schemas one at a time, so with every test program running at once on a
# slow machine a program of forty such tests takes minutes.
#
# SANITIZE opts the test into a sanitizer run: it gets the CTest label
# "sanitize-<kind>" and joins the custom target "sanitize-<kind>". After the
# normal run, scripts/test configures a second build tree with
# CLINIC_SANITIZE=<kind>, builds only these targets there and runs
# "ctest -L sanitize-<kind>" in it.
function(clinic_test name)
  cmake_parse_arguments(A "" "DIR;TIMEOUT" "LIBS;SANITIZE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR .)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 1200)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.h)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} testsupport GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CLINIC_SOURCE_DIR=${PROJECT_SOURCE_DIR};CLINIC_BINARY_DIR=${PROJECT_BINARY_DIR}")
  foreach(kind ${A_SANITIZE})
    if(NOT kind MATCHES "^(address|thread)$")
      message(FATAL_ERROR "clinic_test(${name}): unknown sanitizer '${kind}'")
    endif()
    if(NOT TARGET sanitize-${kind})
      add_custom_target(sanitize-${kind})
    endif()
    add_dependencies(sanitize-${kind} ${name})
    set_property(TEST ${name} APPEND PROPERTY LABELS sanitize-${kind})
  endforeach()
endfunction()
