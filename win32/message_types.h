// The types of a window message's parameters and result (WPARAM, LPARAM, LRESULT) for the
// window's headers, without the rest of <windows.h>, whose macros would rename the project's
// own IDOK and LoadString.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <minwindef.h>
