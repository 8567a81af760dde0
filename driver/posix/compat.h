// What not every Unix has, and what stands in for it.
#pragma once

#include <fcntl.h>

// The programs never start another one, so a descriptor that stays open
// across an exec harms nothing where the flag is missing.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
