# Build speed: a faster linker and ccache when the machine has them, and
# precompiled headers for Qt and GoogleTest. None of it changes what is built:
# a machine without mold, lld or ccache builds the same programs, only slower.
#
#   TESSALOOM_LINKER  auto (mold, else lld, else the compiler's own), mold,
#                     lld or default
#   TESSALOOM_CCACHE  compile through ccache when it is installed and no
#                     launcher was chosen on the command line
#   TESSALOOM_PCH     precompiled headers (GCC only; clang checks macro
#                     definitions strictly, so the fuzz preset goes without)

include(CheckLinkerFlag)

set(TESSALOOM_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld, else the compiler's own), mold, lld or default")
set_property(CACHE TESSALOOM_LINKER PROPERTY STRINGS auto mold lld default)
option(TESSALOOM_CCACHE "Compile through ccache when it is installed" ON)
set(tl_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(tl_pch_default ON)
endif()
option(TESSALOOM_PCH "Precompiled headers for Qt and GoogleTest (GCC)" ${tl_pch_default})

# --- linker -----------------------------------------------------------------
# A linker given in the flags on the command line wins.
if(NOT "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" MATCHES "-fuse-ld="
   AND NOT TESSALOOM_LINKER STREQUAL "default")
  set(tl_linkers ${TESSALOOM_LINKER})
  if(TESSALOOM_LINKER STREQUAL "auto")
    set(tl_linkers mold lld)
  endif()
  foreach(tl_ld IN LISTS tl_linkers)
    string(TOUPPER ${tl_ld} tl_ld_up)
    check_linker_flag(CXX "-fuse-ld=${tl_ld}" TL_HAVE_LINKER_${tl_ld_up})
    if(TL_HAVE_LINKER_${tl_ld_up})
      add_link_options("-fuse-ld=${tl_ld}")
      message(STATUS "Linking with ${tl_ld}")
      break()
    endif()
  endforeach()
endif()

# --- ccache -----------------------------------------------------------------
# Paths below the source folder are hashed relative to the build folder, so
# two checkouts share the cache; the sloppiness lets it cache compilations
# that use a precompiled header. A cache hit still hashes every header the
# compilation read, the precompiled one (about 150 MB) included, which cost
# more than a second of CPU per hit; the inode cache keeps each file's hash
# until the file changes (device, inode, size and times), so each header is
# hashed once per build instead of once per source.
if(TESSALOOM_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  find_program(TL_CCACHE_PROGRAM ccache)
  if(TL_CCACHE_PROGRAM)
    set(tl_launcher ${CMAKE_COMMAND} -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" CCACHE_INODECACHE=1
        ${TL_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${tl_launcher})
    set(CMAKE_C_COMPILER_LAUNCHER ${tl_launcher})
    message(STATUS "Compiling through ${TL_CCACHE_PROGRAM}")
  endif()
endif()

# --- precompiled headers ----------------------------------------------------
# Every target of our own (tl_target_defaults registers it) is sorted by what
# it compiles against: GoogleTest or not, and Qt Core, Gui or Widgets. Each
# kind shares one precompiled header built by a small host target with the
# same flags, so a header set is parsed once per build instead of once per
# source file. A source file whose flags differ from the host's (another
# optimisation level, a sanitizer of its own) silently reads the headers
# instead; -Winvalid-pch names those in the build log.
set(TL_PCH_STD <algorithm> <array> <cstdint> <functional> <memory> <optional> <string> <vector>)
set(TL_PCH_CORE <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QString> <QStringList>
    <QTemporaryDir>)
set(TL_PCH_GUI <QColor> <QFont> <QImage> <QPainter>)
set(TL_PCH_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView> <QLabel>
    <QLineEdit> <QPushButton> <QTabWidget> <QTableView> <QVBoxLayout> <QWidget>)
set(TL_PCH_TEST <gtest/gtest.h>)

# _tl_pch_kind(<target> <out>): "", or <qt>[-test] with qt one of none, core,
# gui, widgets. Only usage requirements that reach the compiler count: direct
# links, and what our own libraries pass on publicly.
function(_tl_pch_kind target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  set(seen "")
  set(level 0)
  set(test OFF)
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^GTest::")
      set(test ON)
    elseif(item MATCHES "^Qt6::(Widgets|PrintSupport)$")
      set(level 3)
    elseif(item MATCHES "^Qt6::(Gui|Svg|OpenGL)$")
      if(level LESS 2)
        set(level 2)
      endif()
    elseif(item MATCHES "^Qt6::")
      if(level LESS 1)
        set(level 1)
      endif()
    elseif(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
        if(next)
          list(APPEND queue ${next})
        endif()
      endif()
    endif()
  endwhile()
  set(names none core gui widgets)
  list(GET names ${level} qt)
  if(test)
    set(${out} ${qt}-test PARENT_SCOPE)
  elseif(level GREATER 0)
    set(${out} ${qt} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# _tl_pch_host(<kind> <position-independence> <code>): the target that builds
# the precompiled header of one kind, created on first use; code is "ship" or
# "test" (test code's own flags, see tl_test_code).
function(_tl_pch_host kind pic code out)
  set(host tl_pch_${kind}_${pic})
  if(code STREQUAL "test" AND TL_TEST_CODE_FLAGS)
    set(host ${host}_testcode)
  endif()
  string(REPLACE "-" "_" host ${host})
  if(NOT TARGET ${host})
    set(source ${CMAKE_BINARY_DIR}/pch/host.cpp)
    if(NOT EXISTS ${source})
      file(CONFIGURE OUTPUT ${source} CONTENT "// Host of the shared precompiled headers.\n")
    endif()
    add_library(${host} OBJECT ${source})
    target_compile_options(${host} PRIVATE ${TL_WARNINGS})
    if(code STREQUAL "test")
      target_compile_options(${host} PRIVATE ${TL_TEST_CODE_FLAGS})
    endif()
    set(headers ${TL_PCH_STD})
    string(REGEX REPLACE "-test$" "" qt ${kind})
    if(qt MATCHES "^(core|gui|widgets)$")
      target_link_libraries(${host} PRIVATE Qt6::Core)
      list(APPEND headers ${TL_PCH_CORE})
    endif()
    if(qt MATCHES "^(gui|widgets)$")
      target_link_libraries(${host} PRIVATE Qt6::Gui)
      list(APPEND headers ${TL_PCH_GUI})
    endif()
    if(qt STREQUAL "widgets")
      target_link_libraries(${host} PRIVATE Qt6::Widgets)
      list(APPEND headers ${TL_PCH_WIDGETS})
    endif()
    if(kind MATCHES "-test$")
      target_link_libraries(${host} PRIVATE GTest::gtest)
      list(APPEND headers ${TL_PCH_TEST})
    endif()
    # Executables without Qt compile position-independent executable code,
    # everything else (Qt asks for it) position-independent code.
    if(pic STREQUAL "pie")
      set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${host} PRIVATE -fPIE)
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  set(${out} ${host} PARENT_SCOPE)
endfunction()

function(_tl_apply_precompiled_headers)
  get_property(targets GLOBAL PROPERTY TL_OWN_TARGETS)
  # Options every target has (the sanitizers of the asan and fuzz presets):
  # the hosts have them too.
  get_directory_property(shared DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    # Only warning options of its own (and test code's flags): any other
    # option may change what the headers mean, and such a target is left to
    # compile as before.
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(test_code ${target} TL_TEST_CODE)
    set(code ship)
    set(allowed ${shared})
    if(test_code)
      set(code test)
      list(APPEND allowed ${TL_TEST_CODE_FLAGS})
    endif()
    set(plain ON)
    foreach(option IN LISTS options)
      if(option AND NOT option MATCHES "^-W" AND NOT option IN_LIST allowed)
        set(plain OFF)
      endif()
    endforeach()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT plain OR own OR reused)
      continue()
    endif()
    _tl_pch_kind(${target} kind)
    if(kind STREQUAL "")
      continue()
    endif()
    set(pic pic)
    if(kind STREQUAL "none-test" AND type STREQUAL "EXECUTABLE")
      set(pic pie)
    endif()
    _tl_pch_host(${kind} ${pic} ${code} host)
    target_precompile_headers(${target} REUSE_FROM ${host})
    target_compile_options(${target} PRIVATE -Winvalid-pch -Wno-error=invalid-pch)
  endforeach()
endfunction()

if(TESSALOOM_PCH)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tl_apply_precompiled_headers)
endif()

# --- compile commands the same in every checkout ---------------------------
# A definition naming a path of this checkout (a test's helper program, the
# shipped language files) makes every compile of its target differ between
# checkouts, so a fresh clone misses the cache for all of them. At the end of
# configuration such definitions move from the target to the sources that use
# them: the macro's name in the source itself, or in a header it includes in
# quotes (found beside the source or below a top folder of the tree). A use
# deeper down fails to compile, it does not go unnoticed (no source tests these
# macros with #ifdef). Qt Test's QT_TESTCASE_SOURCEDIR and _BUILDDIR, which only
# QFINDTESTDATA and QTEST_MAIN read and no test uses, are dropped.
#
# Only without unity batches: a source with definitions of its own compiles
# alone, outside its target's batch, and a batch names its sources by their
# absolute paths, so it hits the cache only in a checkout at the same path,
# where the definitions are the same too.

# _tl_text_mentions(<file> <name> <out>): whether the file's text holds the name.
function(_tl_text_mentions file name out)
  set(key TL_TEXT_${file})
  get_property(known GLOBAL PROPERTY ${key} SET)
  if(NOT known)
    file(READ ${file} text)
    set_property(GLOBAL PROPERTY ${key} "${text}")
  endif()
  get_property(text GLOBAL PROPERTY ${key})
  string(FIND "${text}" "${name}" at)
  if(at EQUAL -1)
    set(${out} OFF PARENT_SCOPE)
  else()
    set(${out} ON PARENT_SCOPE)
  endif()
endfunction()

# _tl_source_uses(<source> <name> <out>)
function(_tl_source_uses source name out)
  _tl_text_mentions(${source} ${name} used)
  if(NOT used)
    get_filename_component(here ${source} DIRECTORY)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      file(GLOB candidates ${here}/${header} ${CMAKE_SOURCE_DIR}/${header} ${CMAKE_SOURCE_DIR}/*/${header})
      foreach(candidate IN LISTS candidates)
        _tl_text_mentions(${candidate} ${name} used)
        if(used)
          break()
        endif()
      endforeach()
      if(used)
        break()
      endif()
    endforeach()
  endif()
  set(${out} ${used} PARENT_SCOPE)
endfunction()

function(_tl_confine_path_definitions)
  if(TARGET Qt6::Test)
    get_target_property(defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    if(defs)
      list(FILTER defs EXCLUDE REGEX "^QT_TESTCASE_(SOURCE|BUILD)DIR=")
      set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${defs}")
    endif()
  endif()
  if(TESSALOOM_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY TL_OWN_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(defs ${target} COMPILE_DEFINITIONS)
    if(NOT defs)
      continue()
    endif()
    set(kept "")
    set(moved "")
    foreach(def IN LISTS defs)
      string(FIND "${def}" "${CMAKE_SOURCE_DIR}/" in_source)
      string(FIND "${def}" "${CMAKE_BINARY_DIR}/" in_binary)
      if(def MATCHES "^[A-Za-z_][A-Za-z0-9_]*="
         AND (NOT in_source EQUAL -1 OR NOT in_binary EQUAL -1 OR def MATCHES "\\$<TARGET_FILE"))
        list(APPEND moved "${def}")
      else()
        list(APPEND kept "${def}")
      endif()
    endforeach()
    if(NOT moved)
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
      if(NOT EXISTS ${source})
        continue()
      endif()
      foreach(def IN LISTS moved)
        string(REGEX REPLACE "=.*$" "" name "${def}")
        _tl_source_uses(${source} ${name} used)
        if(used)
          set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS "${def}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tl_confine_path_definitions)

# --- moc only where it has something to do ---------------------------------
# A folder that turns AUTOMOC on turns it on for its tests too, and a target
# without any Qt meta-object class still gets an autogen step and an empty
# mocs_compilation.cpp, whose compile loads the whole precompiled header: a
# few CPU-seconds each, for about forty targets. AUTOMOC reads the listed
# sources and headers and the header beside each source; when none of them
# declares a meta-object (or includes moc output), moc would write nothing,
# and the target goes without it.
set(TL_MOC_MARKERS "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_INTERFACES|\\.moc\"|moc_[A-Za-z0-9_]*\\.cpp")

function(_tl_needs_moc target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      set(${out} ON PARENT_SCOPE) # generated lists: leave moc on
      return()
    endif()
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
    list(APPEND files ${source})
    if(source MATCHES "\\.(c|cc|cpp|cxx)$")
      get_filename_component(stem ${source} NAME_WE)
      get_filename_component(here ${source} DIRECTORY)
      list(APPEND files ${here}/${stem}.h ${here}/${stem}.hpp)
    endif()
  endforeach()
  foreach(file IN LISTS files)
    if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
      file(STRINGS ${file} hits REGEX "${TL_MOC_MARKERS}" LIMIT_COUNT 1)
      if(hits)
        set(${out} ON PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} OFF PARENT_SCOPE)
endfunction()

function(_tl_drop_idle_moc)
  get_property(targets GLOBAL PROPERTY TL_OWN_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    _tl_needs_moc(${target} needed)
    if(NOT needed)
      set_property(TARGET ${target} PROPERTY AUTOMOC OFF)
    endif()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tl_drop_idle_moc)
