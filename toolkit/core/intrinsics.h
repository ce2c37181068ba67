// SPDX-License-Identifier: MIT
#pragma once
// The x86 intrinsics for the kernels that cpu_dispatch.h chooses between, included once here.

#include "toolkit/core/cpu_dispatch.h"

#if CPU_DISPATCH_X86
// GCC 12's AVX-512 intrinsics start their results from a deliberately undefined vector, which
// its own uninitialised-use warnings then flag wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__ // GCC's own group; clang has none of that name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
