# Cross-compiling for another processor with Debian's cross compilers
# (g++-aarch64-linux-gnu, g++-s390x-linux-gnu, g++-i686-linux-gnu). Each
# target has a small toolchain file of its own that sets TARNKEY_TRIPLET,
# and TARNKEY_EMULATOR where the build machine cannot run the target's
# programs itself, and then includes this one:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Every program is linked statically, the tests too, so that QEMU's
# user-mode emulation runs them without the target's libraries; ctest runs
# them through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${TARNKEY_TRIPLET})
set(CMAKE_C_COMPILER ${TARNKEY_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARNKEY_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TARNKEY_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
if(TARNKEY_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNKEY_EMULATOR})
endif()
set(TARNKEY_LINK static CACHE STRING "How to link the programs: dynamic, static-c++ or static")
