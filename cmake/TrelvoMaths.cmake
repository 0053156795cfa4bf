# The element's portable maths: pow, exp, log, sinh and cosh (and what they call) from musl's libm,
# compiled from Debian 12's own source package into a small static library of each build,
# trelvo1_maths, so that the Linux library, the DLL, the FMU binaries, the Python module and the
# WebAssembly module compute their laws with the same code, whatever the platform's maths library
# or the host thread's x87 setting. Not a line of musl is changed: cmake/musl/trelvo1_musl_build.h
# renames every symbol (prefix trelvo1_musl_) and cmake/musl/mingw/ holds the two headers
# mingw-w64 lacks.
#
# The source is fetched once with apt-get source through a private apt configuration (apt checks
# the archive's signature and every file's checksum) into TRELVO_DEBIAN_SOURCE_CACHE, which every
# preset's build shares; for a build without network, TRELVO_MUSL_SOURCE_DIR names an unpacked
# copy (apt-get source musl=1.2.3-1). Either way every file compiled is checked against the
# checksums kept in cmake/musl/sources.sha256.
include_guard(GLOBAL)

set(TRELVO_MUSL_VERSION 1.2.3-1)
set(TRELVO_MUSL_SOURCE_DIR "" CACHE PATH
    "Unpacked source of Debian's musl ${TRELVO_MUSL_VERSION} (apt-get source musl=${TRELVO_MUSL_VERSION}); empty: fetched into TRELVO_DEBIAN_SOURCE_CACHE")
set(TRELVO_DEBIAN_SOURCE_CACHE ${PROJECT_SOURCE_DIR}/build/debian-sources CACHE PATH
    "Where Debian source packages fetched at configure time are kept, for every build folder")

set(trelvo_musl_glue ${CMAKE_CURRENT_LIST_DIR}/musl)
if(TRELVO_MUSL_SOURCE_DIR)
  set(TRELVO_MUSL_SOURCE ${TRELVO_MUSL_SOURCE_DIR})
else()
  set(TRELVO_MUSL_SOURCE ${TRELVO_DEBIAN_SOURCE_CACHE}/musl-${TRELVO_MUSL_VERSION})
  if(NOT EXISTS ${TRELVO_MUSL_SOURCE}/src/math/pow.c)
    # Builds configured side by side fetch it once.
    file(MAKE_DIRECTORY ${TRELVO_DEBIAN_SOURCE_CACHE})
    file(LOCK ${TRELVO_DEBIAN_SOURCE_CACHE}/musl.lock GUARD FILE TIMEOUT 900)
    if(NOT EXISTS ${TRELVO_MUSL_SOURCE}/src/math/pow.c)
      message(STATUS "Fetching Debian's source package musl ${TRELVO_MUSL_VERSION} into ${TRELVO_MUSL_SOURCE}")
      execute_process(
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fetch_debian_source.sh musl ${TRELVO_MUSL_VERSION}
                ${TRELVO_DEBIAN_SOURCE_CACHE}/musl-apt ${TRELVO_MUSL_SOURCE}
        RESULT_VARIABLE fetched OUTPUT_VARIABLE fetch_log ERROR_VARIABLE fetch_log)
      if(NOT fetched EQUAL 0)
        message(FATAL_ERROR "${fetch_log}\nThe element's maths come from Debian's source package "
                "musl ${TRELVO_MUSL_VERSION}, which apt-get source could not fetch (above). Without "
                "network, unpack it elsewhere (apt-get source musl=${TRELVO_MUSL_VERSION}) and "
                "configure with -DTRELVO_MUSL_SOURCE_DIR=<its folder>.")
      endif()
    endif()
    file(LOCK ${TRELVO_DEBIAN_SOURCE_CACHE}/musl.lock RELEASE)
  endif()
endif()

# Exactly the files of that package, whichever way they came.
file(STRINGS ${trelvo_musl_glue}/sources.sha256 trelvo_musl_checksums)
set(TRELVO_MUSL_SOURCES "")
foreach(line IN LISTS trelvo_musl_checksums)
  string(REGEX MATCH "^([0-9a-f]+)  (.+)$" matched "${line}")
  set(expected ${CMAKE_MATCH_1})
  set(file ${CMAKE_MATCH_2})
  if(NOT EXISTS ${TRELVO_MUSL_SOURCE}/${file})
    message(FATAL_ERROR "${TRELVO_MUSL_SOURCE} is not the source of Debian's musl "
            "${TRELVO_MUSL_VERSION}: ${file} is missing")
  endif()
  file(SHA256 ${TRELVO_MUSL_SOURCE}/${file} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${TRELVO_MUSL_SOURCE}/${file} is not the file of Debian's musl "
            "${TRELVO_MUSL_VERSION} (SHA-256 ${actual}, expected ${expected})")
  endif()
  if(file MATCHES "\\.c$")
    list(APPEND TRELVO_MUSL_SOURCES ${TRELVO_MUSL_SOURCE}/${file})
  endif()
endforeach()

add_library(trelvo1_maths STATIC ${TRELVO_MUSL_SOURCES})
target_include_directories(trelvo1_maths PUBLIC ${PROJECT_SOURCE_DIR}/include)
target_include_directories(trelvo1_maths PRIVATE ${TRELVO_MUSL_SOURCE}/src/internal
                                                 ${TRELVO_MUSL_SOURCE}/arch/generic)
if(WIN32)
  target_include_directories(trelvo1_maths PRIVATE ${trelvo_musl_glue}/mingw)
endif()
set_target_properties(trelvo1_maths PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF
                      C_VISIBILITY_PRESET hidden INTERPROCEDURAL_OPTIMIZATION OFF)
# The flags that keep the bits, the same in every build type and for every compiler:
# - -O2 whatever the build type, one optimisation level for every preset (the build type's -O0 or
#   -O3 comes before these options and is overridden); GCC, mingw-w64's GCC, clang and emscripten
#   then give the same bits, which the golden trace holds on every preset;
# - -ffp-contract=off: no multiply and add fused into one rounding, which CPUs with FMA would give
#   and others not (musl's own FMA paths are refused in trelvo1_musl_build.h);
# - -frounding-math: no arithmetic folded at compile time on the assumption of one rounding
#   mode, as musl is built; -fno-strict-aliasing: musl's sources take doubles apart as integers;
# - -fno-lto: these objects are never compiled again together with the element's, which the
#   shipped library is linked with; never -ffast-math, -mfma or -march=native either (refused).
target_compile_options(trelvo1_maths PRIVATE -O2 -ffp-contract=off -frounding-math
                       -fno-strict-aliasing -fno-lto
                       -include ${trelvo_musl_glue}/trelvo1_musl_build.h
                       -Werror=implicit-function-declaration)
if(EMSCRIPTEN)
  # WebAssembly rounds to nearest only, so clang drops -frounding-math there and says so at every
  # file; folding at compile time then gives what the code would compute.
  target_compile_options(trelvo1_maths PRIVATE -Wno-unsupported-floating-point-opt)
endif()
set_source_files_properties(${TRELVO_MUSL_SOURCES} PROPERTIES
                            OBJECT_DEPENDS ${trelvo_musl_glue}/trelvo1_musl_build.h)
add_library(trelvo1::maths ALIAS trelvo1_maths)
