# Linux on 32-bit x86: see linux-cross.cmake. A 64-bit x86 machine runs
# these programs itself where its kernel lets it; where it does not, the
# build runs them under QEMU (see TARNKEY_EMULATOR_WHERE_NEEDED in
# CMakeLists.txt).
set(TARNKEY_TRIPLET i686-linux-gnu)
set(TARNKEY_EMULATOR_WHERE_NEEDED /usr/bin/qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
