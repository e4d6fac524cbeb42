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
  orvex_batch_sources(sources ${name} ${sources})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# orvex_tests(<name> [LIBS <libs>...] [FOLDERS <dirs>...] [EXCLUDE <regex>...])
#
# One GoogleTest program from every .cpp in the Tests/ folders below the
# calling folder (or in the given test folders only), except those matching
# the patterns, linked with the given libraries and the test-support library;
# ctest discovers its cases.
function(orvex_tests name)
  if(NOT ORVEX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;FOLDERS;EXCLUDE" ${ARGN})
  if(ARG_FOLDERS)
    set(tests)
    foreach(folder IN LISTS ARG_FOLDERS)
      file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
      list(APPEND tests ${found})
    endforeach()
  else()
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/Tests/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp")
  endif()
  list(REMOVE_DUPLICATES tests)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT tests)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVEX_TEST_SOURCES ${tests})
  orvex_batch_sources(tests ${name} ${tests})
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} TestSupport)
  orvex_use_test_header(${name})
  orvex_link_program_support(${name})
  orvex_add_test_program(${name})
endfunction()

# orvex_add_test_program(<program>)
#
# Registers a GoogleTest program with ctest. Audio output goes to SDL's dummy
# driver, as tools/test sets it: no test needs a sound card, and one that
# tries another driver sets it itself. By default ctest runs each test case in
# a process of its own, so that one case can be picked by name. With
# ORVEX_WHOLE_TEST_PROGRAMS (the ci preset) ctest runs the program whole
# instead, once in its order (<program>), then twice in a shuffled order with
# a fixed seed, so that a failure reproduces (<program>.Repeated, label
# "repeated"): a test that leaves state behind for the next one fails there.
# Time limits scale with ORVEX_TEST_TIME_SCALE (sanitizer builds).
# A process per case pays the program's and the engine's start-up each time,
# which over thousands of cases costs more than the tests themselves.
function(orvex_add_test_program name)
  math(EXPR timeout "600 * ${ORVEX_TEST_TIME_SCALE}")
  math(EXPR discovery_timeout "60 * ${ORVEX_TEST_TIME_SCALE}")
  if(NOT ORVEX_WHOLE_TEST_PROGRAMS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${discovery_timeout} PROPERTIES TIMEOUT ${timeout}
                         ENVIRONMENT SDL_AUDIODRIVER=dummy)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  add_test(NAME ${name}.Repeated COMMAND ${name} --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=1
                                                 --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT SDL_AUDIODRIVER=dummy)
  # The repeated runs draw on the software rasterizer, whatever GPU the
  # machine has.
  set_tests_properties(${name}.Repeated PROPERTIES TIMEOUT ${timeout} LABELS repeated
                                                   ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;SDL_AUDIODRIVER=dummy")
endfunction()

# orvex_subsystem(<name> [DEPS <libs>...] [TEST_DEPS <libs>...] [EXCLUDE <regex>...])
#
# A subsystem in one folder: its library <name> and its test program <name>Tests.
# EXCLUDE leaves out sources and tests, such as a subfolder built as a library of its own.
function(orvex_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  orvex_library(${name} DEPS ${ARG_DEPS} EXCLUDE ${ARG_EXCLUDE})
  orvex_tests(${name}Tests LIBS ${name} ${ARG_TEST_DEPS} EXCLUDE ${ARG_EXCLUDE})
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

# orvex_batch_sources(<out-var> <target> <sources>...)
#
# With ORVEX_BATCH_BUILD (the ci and fuzz presets), the sources a target
# compiles become generated files that each include up to 24 of them, so
# that headers, the precompiled GoogleTest header above all, are read once per
# batch instead of once per source. The generated files name the sources by
# their path below the project folder and so read the same in every checkout:
# ccache shares their objects between checkouts. Sources marked
# SKIP_UNITY_BUILD_INCLUSION compile on their own. Sources that share a batch
# share a translation unit: file-local names must not collide within a
# target, and no file-scope using-directive may reach into the next source.
set(ORVEX_BATCH_SIZE 24)

function(orvex_batch_sources out_var target)
  if(NOT ORVEX_BATCH_BUILD)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(batch_text "")
  set(batch_count 0)
  set(batch_index 0)
  foreach(src IN LISTS ARGN)
    get_source_file_property(skip "${src}" SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT src MATCHES "\\.cpp$")
      list(APPEND result "${src}")
      continue()
    endif()
    cmake_path(RELATIVE_PATH src BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    string(APPEND batch_text "#include \"${relative}\"\n")
    math(EXPR batch_count "${batch_count} + 1")
    if(batch_count EQUAL ORVEX_BATCH_SIZE)
      _orvex_write_batch()
    endif()
  endforeach()
  if(batch_count GREATER 0)
    _orvex_write_batch()
  endif()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Writes the batch collected so far (only when its text changed, so that a
# new configure rebuilds nothing) and starts the next one.
macro(_orvex_write_batch)
  set(batch_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.batches/batch${batch_index}.cpp")
  file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${batch_text}" @ONLY)
  list(APPEND result "${batch_file}")
  set(batch_text "")
  set(batch_count 0)
  math(EXPR batch_index "${batch_index} + 1")
endmacro()

# orvex_check_test_sources(<folders>...)
#
# Fails the configuration when a source in a Tests/ folder below the given
# folders belongs to no test program: a test that is never built never fails.
function(orvex_check_test_sources)
  set(found)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    list(FILTER sources INCLUDE REGEX "/Tests/[^/]+\\.cpp$")
    list(APPEND found ${sources})
  endforeach()
  get_property(built GLOBAL PROPERTY ORVEX_TEST_SOURCES)
  if(built)
    list(REMOVE_ITEM found ${built})
  endif()
  if(found)
    list(JOIN found "\n  " orphans)
    message(FATAL_ERROR "These test sources are in no test program:\n  ${orphans}")
  endif()
endfunction()

# A data folder built by orvex-databuild from the sources in SOURCE into
# OUTPUT, under the target player-test-data-<NAME>; further arguments (ALL)
# go to the target.
function(orvex_test_data name source output)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${source}/*")
  add_custom_command(
    OUTPUT "${output}/mainData"
    COMMAND ${ORVEX_RUN_BUILT_PROGRAM} $<TARGET_FILE:orvex-databuild> "${source}" "${output}"
    DEPENDS orvex-databuild ${sources}
    COMMENT "Building the test data ${name}"
    VERBATIM)
  add_custom_target(player-test-data-${name} ${ARGN} DEPENDS "${output}/mainData")
endfunction()
