# Shared build settings and helpers for every target of the suite.

include(${CMAKE_CURRENT_LIST_DIR}/TlBuildSpeed.cmake)

set(TL_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wimplicit-fallthrough)
if(TESSALOOM_WERROR)
  list(APPEND TL_WARNINGS -Werror)
endif()
set(TL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

if(TESSALOOM_SANITIZE)
  add_compile_options(${TL_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# Test code (the test programs' own sources and their mains) compiles without
# optimisation in an optimised build: the libraries they link keep the
# release flags, so what is tested is what ships, and the test sources, the
# larger half of the build, cost a little over half as much to compile.
# TESSALOOM_TEST_OPTIMIZATION=OFF compiles them like everything else.
option(TESSALOOM_TEST_OPTIMIZATION "Optimise the test programs' own sources like the libraries" OFF)
set(TL_TEST_CODE_FLAGS "")
if(NOT TESSALOOM_TEST_OPTIMIZATION AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(TL_TEST_CODE_FLAGS -O0)
endif()

# tl_test_code(<target>): the target is test code (see above).
function(tl_test_code target)
  set_property(TARGET ${target} PROPERTY TL_TEST_CODE ON)
  if(TL_TEST_CODE_FLAGS)
    target_compile_options(${target} PRIVATE ${TL_TEST_CODE_FLAGS})
  endif()
endfunction()

# Unity builds: the sources of each target of our own compile as a few
# translation units that include them, so the headers, Qt's and GoogleTest's
# templates and the inline code they bring are compiled once per batch instead
# of once per source: a cold build costs about half the CPU time. A source with
# compile definitions or options of its own compiles alone (CMake's rule), as
# does one marked SKIP_UNITY_BUILD_INCLUSION. File-local names (anonymous
# namespaces, static functions) must therefore differ between the sources of a
# target. GCC's warning about types of an anonymous namespace used in a class
# is meant for headers; a unity batch makes every source look like one.
# One batch per target by default: the targets are small (19 sources at most),
# and the optimiser compiles the inline code they share once per batch, so a
# library of three batches of eight cost about three times what one of all its
# sources does. A smaller batch gives an incremental build fewer sources to
# recompile after an edit.
option(TESSALOOM_UNITY "Compile each target's sources in batches (unity build)" ON)
set(TESSALOOM_UNITY_BATCH 0 CACHE STRING "Sources per translation unit of a unity build (0: all of a target's)")

# tl_target_defaults(<target>): warnings on our own code, unity batches.
function(tl_target_defaults target)
  target_compile_options(${target} PRIVATE ${TL_WARNINGS})
  if(TESSALOOM_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSALOOM_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY TL_OWN_TARGETS ${target})
endfunction()

# tl_add_library(<name> <STATIC|SHARED> sources...): a library of our own code.
function(tl_add_library name kind)
  add_library(${name} ${kind} ${ARGN})
  tl_target_defaults(${name})
endfunction()

# tl_add_program(<name> sources...): a deliverable executable placed in AppDir,
# finding its load-time libraries in AppDir/lan.
function(tl_add_program name)
  add_executable(${name} ${ARGN})
  tl_target_defaults(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TL_APPDIR}
    BUILD_RPATH "$ORIGIN/lan"
    INSTALL_RPATH "$ORIGIN/lan")
endfunction()

# tl_add_test(<name> [PLAIN|GUI] SOURCES ... LIBS ... [LABELS ...]): a GoogleTest
# executable registered with CTest. The default main creates a QCoreApplication;
# GUI creates a QApplication (window tests only); PLAIN uses GoogleTest's own main
# (no Qt). Tests run on Qt's offscreen platform and never touch a real display.
# LABELS go to every case (`process` for tests that start programs: each child
# then gets its own XDG_RUNTIME_DIR, see tests/support/childprocess.h).
# COST (seconds a case may take) makes CTest start the cases early: a build
# folder without timings of its own (a clean clone in CI) otherwise starts
# a case that waits a minute on real clocks last and the run waits for it.
# ALONE keeps the test out of its folder's test program (tl_test_program):
# for a test that links a shared library of ours embedding a static one the
# program's other tests link, whose symbols the program would then define
# twice.
function(tl_add_test name)
  cmake_parse_arguments(T "PLAIN;GUI;ALONE" "COST" "SOURCES;LIBS;LABELS" ${ARGN})
  set(kind CORE)
  if(T_PLAIN)
    set(kind PLAIN)
  elseif(T_GUI)
    set(kind GUI)
  endif()
  if(TL_TEST_PROGRAM_${kind} AND NOT T_LABELS AND NOT T_COST AND NOT T_ALONE)
    _tl_join_test_program(${name} ${TL_TEST_PROGRAM_${kind}} "${T_SOURCES}" "${T_LIBS}")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  tl_target_defaults(${name})
  tl_test_code(${name})
  if(T_PLAIN)
    set(main GTest::gtest_main)
  elseif(T_GUI)
    set(main tl_test_main_gui)
  else()
    set(main tl_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${main} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TL_TESTDIR})
  set(labels)
  if(T_LABELS)
    set(labels LABELS "${T_LABELS}")
  endif()
  if(T_COST)
    list(APPEND labels COST ${T_COST})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${labels} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# tl_test_program(<name> [PLAIN|GUI]): one test program for the tests of its
# kind (the default main, GUI or PLAIN, as in tl_add_test) in this folder and
# the folders below it. Each tl_add_test there without LABELS, COST or ALONE then
# adds its sources and libraries to it instead of building a program of its
# own: every test program costs a link and a translation unit that compiles
# GoogleTest's and Qt's templates again, and a unity batch of the sources of
# many tests compiles them once. CTest still runs each case on its own, so
# the tests keep their names. The test's own name becomes an INTERFACE
# library the program links, so a folder adds a definition, a library or a
# dependency for its tests with target_compile_definitions(<test> INTERFACE
# ...) and the like. File-local names must differ between all the sources of
# the program, as in any unity batch.
function(tl_test_program name)
  cmake_parse_arguments(T "PLAIN;GUI" "" "" ${ARGN})
  set(kind CORE)
  set(main tl_test_main)
  if(T_PLAIN)
    set(kind PLAIN)
    set(main GTest::gtest_main)
  elseif(T_GUI)
    set(kind GUI)
    set(main tl_test_main_gui)
  endif()
  add_executable(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  tl_target_defaults(${name})
  tl_test_code(${name})
  target_link_libraries(${name} PRIVATE ${main} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TL_TESTDIR})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  set(TL_TEST_PROGRAM_${kind} ${name} PARENT_SCOPE)
endfunction()

function(_tl_join_test_program name program sources libs)
  set(absolute "")
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND absolute ${source})
  endforeach()
  target_sources(${program} PRIVATE ${absolute})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${libs})
  target_link_libraries(${program} PRIVATE ${name})
endfunction()

# tl_add_parts(): adds every subfolder of the current folder that has a
# CMakeLists.txt and includes every *.cmake fragment beside it, so each
# component of a subsystem keeps its build rules to itself.
function(tl_add_parts)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
