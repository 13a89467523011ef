// <windows.h> as the Windows SDK gives it to C++: unless NOMINMAX is
// defined, min and max are macros. (MinGW-w64's defines them for C only,
// and its libstdc++ defines NOMINMAX, so neither shows what the SDK does.)
#pragma once
#include_next <windows.h>
#ifndef NOMINMAX
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#endif
