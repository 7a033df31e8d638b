# Cross-compiling for arm64 with Debian's g++-aarch64-linux-gnu, against the arm64
# libraries of a multiarch Debian (dpkg --add-architecture arm64). The programs run under
# qemu, which takes the arm64 libraries from TESSOLUME_FOREIGN_SYSROOT.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(TESSOLUME_FOREIGN_SYSROOT / CACHE PATH "Where qemu finds the arm64 libraries")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${TESSOLUME_FOREIGN_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
