# orvex_subsystem(<name> [DEPS <libs>...] [TEST_DEPS <libs>...])
#
# Declares the static library of the subsystem whose folder holds the calling
# CMakeLists.txt: every .cpp/.c below it, except those in Tests/ folders.
# Every .cpp in a Tests/ folder below it goes into one GoogleTest executable,
# <name>Tests, whose cases ctest discovers.
function(orvex_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  list(FILTER sources EXCLUDE REGEX "/Tests/")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)

  if(ORVEX_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/Tests/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp")
    list(REMOVE_DUPLICATES tests)
    if(tests)
      add_executable(${name}Tests ${tests})
      target_link_libraries(${name}Tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock)
      orvex_link_program_support(${name}Tests)
      if(NOT TARGET ${name}TestMain)
        target_link_libraries(${name}Tests PRIVATE GTest::gtest_main)
      endif()
      gtest_discover_tests(${name}Tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
    endif()
  endif()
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
