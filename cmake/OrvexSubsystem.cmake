# orvex_library(<name> [FOLDERS <dirs>...] [DEPS <libs>...] [EXCLUDE <regex>...])
#
# The static library of a subsystem: every .cpp/.c below its folders (the
# calling folder when none are given), except those in Tests/ folders.
function(orvex_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.c")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/Tests/")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# orvex_tests(<name> [LIBS <libs>...])
#
# One GoogleTest program from every .cpp in the Tests/ folders below the
# calling folder, linked with the given libraries and the test-support
# library; ctest discovers its cases. Test files compile in unity batches:
# each would otherwise pay for loading the precompiled GoogleTest header on its
# own, so they keep their file-local names in anonymous namespaces that do not
# collide within a program, and use no file-scope using-directives.
function(orvex_tests name)
  if(NOT ORVEX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/Tests/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp")
  list(REMOVE_DUPLICATES tests)
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} TestSupport)
  orvex_use_test_header(${name})
  orvex_link_program_support(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# orvex_subsystem(<name> [DEPS <libs>...] [TEST_DEPS <libs>...] [EXCLUDE <regex>...])
#
# A subsystem in one folder: its library <name> and its test program <name>Tests.
function(orvex_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  orvex_library(${name} DEPS ${ARG_DEPS} EXCLUDE ${ARG_EXCLUDE})
  orvex_tests(${name}Tests LIBS ${name} ${ARG_TEST_DEPS})
endfunction()

# Test programs compile GoogleTest's headers once: they reuse the precompiled
# header of the test-support library, which is therefore declared first.
function(orvex_use_test_header target)
  target_precompile_headers(${target} REUSE_FROM TestSupport)
endfunction()

# Links what every program of the engine needs besides its libraries: the
# global operator new/delete replacement lives in an object library so that
# the linker always keeps it (a static library member nobody references would
# be dropped).
function(orvex_link_program_support target)
  if(TARGET OrvexGlobalNew)
    target_link_libraries(${target} PRIVATE OrvexGlobalNew)
  endif()
endfunction()
