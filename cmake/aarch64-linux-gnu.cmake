# Linux on 64-bit ARM, little-endian: see linux-cross.cmake.
set(TARNKEY_TRIPLET aarch64-linux-gnu)
set(TARNKEY_EMULATOR /usr/bin/qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
