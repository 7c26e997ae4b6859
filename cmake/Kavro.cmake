include(GoogleTest)

# kavro_library(NAME [SHARED|STATIC] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Headers are included relative to the repository root ("platform/foundation/RunLoop.h").
function(kavro_library name)
  cmake_parse_arguments(ARG "SHARED;STATIC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# kavro_test_compilation(TARGET): how a test program's own sources are compiled. They are glue
# around the libraries under test, which keep their optimisation: -O1 instead of -O2 compiles them
# a fifth faster. Unity batches: see KAVRO_UNITY_TESTS. Within a batch a fixture in an anonymous
# namespace stands in an included file for the compiler, which would warn about every test
# derived from it (-Wsubobject-linkage).
function(kavro_test_compilation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  if(KAVRO_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KAVRO_UNITY_TESTS_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# kavro_test(NAME SOURCES ... LIBS ... [SERIAL] [WINDOWS])
# Each test case runs in a process of its own (process-wide statics, the clock, the host),
# with its own temporary HOME, XDG_CONFIG_HOME and KAVRO_ROOT (see tests/support). The case
# <NAME>.direct (label "direct") runs the whole program once more as a developer would, all its
# tests in one process, so that none passes only in a process of its own.
# WINDOWS: the program puts windows on the screen and moves the pointer; each of its cases runs on
# a display of its own under a window manager (tools/with-display.sh), so that cases running side
# by side share neither the pointer nor the focus.
function(kavro_test name)
  cmake_parse_arguments(ARG "SERIAL;WINDOWS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  kavro_test_compilation(${name})
  if(ARG_WINDOWS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with-display.sh)
    # Run on its own, the program starts such a display itself (tests/support/WindowsDisplay.cpp).
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/WindowsDisplay.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/WindowsDisplay.cpp TARGET_DIRECTORY ${name}
      PROPERTIES COMPILE_DEFINITIONS KAVRO_WITH_DISPLAY="${PROJECT_SOURCE_DIR}/tools/with-display.sh")
  endif()
  target_link_libraries(${name} PRIVATE kavro_test_support ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # A case that skips itself (it says why) shows as skipped, not passed.
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${name} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  add_test(NAME ${name}.direct COMMAND ${PROJECT_SOURCE_DIR}/tools/run-test-program.sh $<TARGET_FILE:${name}>)
  # Started before the single cases (ctest runs the costliest first): a whole program takes as
  # long as its cases together, and started last it would be the run's tail.
  set_tests_properties(${name}.direct PROPERTIES TIMEOUT 900 LABELS direct COST 20)
endfunction()

# kavro_bundle(TARGET NAME <bundle name> [INFO_PLIST file] [RESOURCES files...] [LAUNCHER name])
# Lays the program out as <root>/Applications/<NAME>.app/Contents/{MacOS,Resources,Frameworks}
# and links a lower-case launcher into build/bin.
function(kavro_bundle target)
  cmake_parse_arguments(ARG "" "NAME;INFO_PLIST;LAUNCHER" "RESOURCES" ${ARGN})
  set(contents ${KAVRO_ROOT_DIR}/Applications/${ARG_NAME}.app/Contents)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${contents}/MacOS
    OUTPUT_NAME ${ARG_NAME}
    BUILD_RPATH "$ORIGIN/../Frameworks;${CMAKE_BINARY_DIR}/lib")
  file(MAKE_DIRECTORY ${contents}/Resources ${contents}/Frameworks)
  if(ARG_INFO_PLIST)
    configure_file(${ARG_INFO_PLIST} ${contents}/Info.plist COPYONLY)
  endif()
  foreach(res IN LISTS ARG_RESOURCES)
    get_filename_component(resname ${res} NAME)
    if(IS_DIRECTORY ${res})
      file(COPY ${res} DESTINATION ${contents}/Resources)
    else()
      configure_file(${res} ${contents}/Resources/${resname} COPYONLY)
    endif()
  endforeach()
  if(ARG_LAUNCHER)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink "${contents}/MacOS/${ARG_NAME}" "${KAVRO_BIN_DIR}/${ARG_LAUNCHER}")
  endif()
  set_property(GLOBAL APPEND PROPERTY KAVRO_BUNDLES ${ARG_NAME})
endfunction()

# kavro_framework(TARGET BUNDLE <bundle name>): puts a shared library into a bundle's Frameworks.
function(kavro_framework target)
  cmake_parse_arguments(ARG "" "BUNDLE" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${KAVRO_ROOT_DIR}/Applications/${ARG_BUNDLE}.app/Contents/Frameworks)
endfunction()

# kavro_bench(NAME SOURCES ... LIBS ...)
function(kavro_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KAVRO_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
