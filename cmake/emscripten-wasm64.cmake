# The web build: Debian's emscripten, for WebAssembly with 64-bit memory, since the component's
# records hold pointers and are pinned at their 64-bit layout. Debian ships emscripten's system
# libraries for 32-bit memory only, in a cache it keeps frozen; the 64-bit ones are built once
# from the sources it ships too, into a cache of the build's own (the web preset sets EM_CACHE,
# EM_FROZEN_CACHE and EM_NODE_JS for every step, since emcc reads them at each call).
set(TRELVO_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${TRELVO_EMSCRIPTEN_TOOLCHAIN})
  message(FATAL_ERROR "the web build needs Debian's emscripten (scripts/setup installs it)")
endif()
if(NOT DEFINED ENV{EM_CACHE} OR NOT DEFINED ENV{EM_NODE_JS})
  message(FATAL_ERROR "configure the web build through its preset: cmake --preset web")
endif()
# The programs it builds run under node with the flags that 64-bit memory needs.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/web/node CACHE FILEPATH
    "node for the programs of the web build")
include(${TRELVO_EMSCRIPTEN_TOOLCHAIN})
set(CMAKE_C_FLAGS_INIT "-sMEMORY64=1 -fwasm-exceptions")
set(CMAKE_CXX_FLAGS_INIT "-sMEMORY64=1 -fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sMEMORY64=1 -fwasm-exceptions")
