# Linux on IBM Z, big-endian: see linux-cross.cmake.
set(TARNKEY_TRIPLET s390x-linux-gnu)
set(TARNKEY_EMULATOR /usr/bin/qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
