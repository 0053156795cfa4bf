# Cross toolchain for the Windows x86-64 build: mingw-w64 from Debian, posix threading variant
# (GoogleTest needs std::mutex, which the win32 variant lacks). Tests run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRELVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRELVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRELVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRELVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TRELVO_MINGW_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${TRELVO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "Archive indexer")
set(CMAKE_NM ${TRELVO_MINGW_TRIPLE}-nm CACHE FILEPATH "Symbol lister")
set(CMAKE_OBJDUMP ${TRELVO_MINGW_TRIPLE}-objdump CACHE FILEPATH "Object dumper")

# Headers and libraries come from the mingw sysroot only; programs run at build time are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${TRELVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest prepends this to every test whose command is one of our executables.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
