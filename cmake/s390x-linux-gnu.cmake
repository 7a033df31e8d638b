# Cross-compiling for 64-bit big-endian s390x with Debian's g++-s390x-linux-gnu, against
# the s390x libraries of a multiarch Debian (dpkg --add-architecture s390x). The programs
# run under qemu, which takes the s390x libraries from TESSOLUME_FOREIGN_SYSROOT.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(TESSOLUME_FOREIGN_SYSROOT / CACHE PATH "Where qemu finds the s390x libraries")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static -L ${TESSOLUME_FOREIGN_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/s390x-linux-gnu/pkgconfig:/usr/share/pkgconfig)
