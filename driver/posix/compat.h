// What not every Unix has, and what stands in for it.
#pragma once

#include <fcntl.h>

// The programs never start another one, so a descriptor that stays open
// across an exec harms nothing where the flag is missing.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

// Opens a directory only to create and rename files in it, for a directory
// that may be written but not read: O_PATH on Linux, O_SEARCH elsewhere;
// 0 where there is neither, and such a directory cannot be used.
#if defined(O_PATH)
#define O_SEARCH_DIRECTORY O_PATH
#elif defined(O_SEARCH)
#define O_SEARCH_DIRECTORY O_SEARCH
#else
#define O_SEARCH_DIRECTORY 0
#endif
