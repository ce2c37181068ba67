// SPDX-License-Identifier: MIT
#pragma once
// Hot loops are compiled twice, for the x86-64 baseline and for AVX2, and the wider version is
// chosen when the program starts: one build runs on every x86-64 and is fast on recent ones.
// GCC also inlines the loop's helpers into each version; clang does that by itself and refuses
// the request.
#if defined(__x86_64__) && defined(__ELF__) && defined(__clang__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#elif defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define VECTOR_CLONES
#endif
