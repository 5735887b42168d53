// <windows.h> as every Win32 file of the project includes it, the study's and a host's alike:
// without its rarely used parts, and without the min and max macros, which would break
// std::min, std::max and numeric_limits.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
