# Fuzz targets: every parser of outside bytes has a harness
# <folder>/fuzz_<name>.cpp defining LLVMFuzzerTestOneInput and a corpus
# <folder>/fuzz/<name>/ of seeds and reproducers of the faults fixed.
#
# tl_add_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir>)
#   always builds fuzz_<name>, a program that runs every file of the corpus
#   through the harness, registered with CTest (so every build replays the
#   corpus, under the sanitizers in the asan preset);
#   with TESSALOOM_FUZZ=ON under clang also builds fuzz_<name>_libfuzzer,
#   linked with -fsanitize=fuzzer,address,undefined (preset "fuzz",
#   scripts/fuzz.sh runs them).
# A harness may define LLVMFuzzerInitialize (for example to create a
# QCoreApplication); both programs call it first.

option(TESSALOOM_FUZZ "Build the libFuzzer programs of the fuzz targets (clang only)" OFF)

set(TL_FUZZ_LIBFUZZER OFF)
if(TESSALOOM_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(TL_FUZZ_LIBFUZZER ON)
    # Everything is built with coverage feedback and the sanitizers, so the
    # libraries under a harness are instrumented as well.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  else()
    message(WARNING "TESSALOOM_FUZZ needs clang; only the corpus replay programs are built")
  endif()
endif()

add_library(tl_fuzz_replay STATIC ${CMAKE_CURRENT_LIST_DIR}/../tests/support/fuzzreplay.cpp)
tl_target_defaults(tl_fuzz_replay)

function(tl_add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    message(FATAL_ERROR "tl_add_fuzz_target(${name}): CORPUS is required")
  endif()

  add_executable(fuzz_${name} ${F_SOURCES})
  tl_target_defaults(fuzz_${name})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} tl_fuzz_replay)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz_${name} COMMAND fuzz_${name} ${F_CORPUS})
  set_tests_properties(fuzz_${name} PROPERTIES
    LABELS fuzz TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TL_APPDIR=${TL_APPDIR}")

  if(TL_FUZZ_LIBFUZZER)
    add_executable(fuzz_${name}_libfuzzer ${F_SOURCES})
    tl_target_defaults(fuzz_${name}_libfuzzer)
    target_compile_options(fuzz_${name}_libfuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name}_libfuzzer PRIVATE ${F_LIBS})
    set_target_properties(fuzz_${name}_libfuzzer PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
      TL_FUZZ_CORPUS ${F_CORPUS})
    # scripts/fuzz.sh reads the corpus of each program from this list.
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "fuzz_${name}_libfuzzer ${F_CORPUS}\n")
  endif()
endfunction()

# A fresh list at every configure.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")
