# Cross-compiling for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix, against the
# SDL2 and SDL2_image that scripts/lib/windows-libraries.sh builds into TESSOLUME_WINDOWS_PREFIX.
# The programs run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(TESSOLUME_WINDOWS_PREFIX "" CACHE PATH "Where the Windows SDL2 and SDL2_image are")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TESSOLUME_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CMake reads this file again for each check it compiles: the prefix goes along.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSOLUME_WINDOWS_PREFIX)
set(ENV{PKG_CONFIG_LIBDIR} ${TESSOLUME_WINDOWS_PREFIX}/lib/pkgconfig)
# The C and C++ runtimes go into the program, so that the DLLs beside it are SDL's alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
