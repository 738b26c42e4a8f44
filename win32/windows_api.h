// <windows.h> for the window's sources. Include it after the project's own headers: it defines
// IDOK and LoadString as macros, which would rename the project's names of the same spelling.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef LoadString
