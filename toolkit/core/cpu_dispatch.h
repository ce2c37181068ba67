// SPDX-License-Identifier: MIT
#pragma once
// The one place the program decides on CPU-specific code. A kernel for wider instructions is
// compiled on its own with the target of its level (the ZORVELLA_TARGET_* macros below, the
// only target strings in the program) and called only when CpuLevel() says the processor has
// that level, so one build runs on every x86-64 and is fast on recent ones. Elsewhere
// CPU_DISPATCH_X86 is 0, CpuLevel() is cpuBaseline and only the plain paths are compiled.
//
// A kernel must not throw: GCC cannot always carry an exception out of code compiled for
// another target. Callers check everything that can fail before entering one, and kernels that
// meet bad input report it by their result.

#if defined(__x86_64__) && defined(__GNUC__)
#define CPU_DISPATCH_X86 1

// The instructions each level lets a kernel use.
#define ZORVELLA_TARGET_STRING_SSSE3 "ssse3"
#define ZORVELLA_TARGET_STRING_AVX2 "avx2" // with POPCNT, which every AVX2 processor has
#define ZORVELLA_TARGET_STRING_AVX512BW "avx2,avx512f,avx512bw"
// Byte permutes, and the 128- and 256-bit forms of AVX-512 that every processor with them has.
#define ZORVELLA_TARGET_STRING_AVX512VBMI "avx2,avx512f,avx512bw,avx512vl,avx512vbmi"

#define ZORVELLA_TARGET_SSSE3 __attribute__((target(ZORVELLA_TARGET_STRING_SSSE3)))
#define ZORVELLA_TARGET_AVX2 __attribute__((target(ZORVELLA_TARGET_STRING_AVX2)))
#define ZORVELLA_TARGET_AVX512BW __attribute__((target(ZORVELLA_TARGET_STRING_AVX512BW)))
#define ZORVELLA_TARGET_AVX512VBMI __attribute__((target(ZORVELLA_TARGET_STRING_AVX512VBMI)))
// The same, always inlined: for what runs in every block of an inner loop, so that its
// counters and tables stay in registers.
#define ZORVELLA_INLINE_AVX2 __attribute__((target(ZORVELLA_TARGET_STRING_AVX2), always_inline))
#define ZORVELLA_INLINE_AVX512BW __attribute__((target(ZORVELLA_TARGET_STRING_AVX512BW), always_inline))
#else
#define CPU_DISPATCH_X86 0
#endif

// Each level includes those below it.
enum TCpuLevel {
    cpuBaseline,   // x86-64 baseline, and every other processor
    cpuSsse3,      // byte shuffles
    cpuAvx2,       // 256-bit integer vectors
    cpuAvx512bw,   // 512-bit vectors of bytes and words (Skylake-SP and later)
    cpuAvx512vbmi, // and byte permutes (Ice Lake and later, Zen 4 and later)
    cpuAvx512 = cpuAvx512vbmi,
};

// The widest level this processor runs, found once, within the limit that LimitCpuLevel sets.
TCpuLevel CpuLevel() noexcept;

// Whether the processor runs each 512-bit operation as two 256-bit halves (AMD Zen 4), which
// makes some 512-bit forms cost more than two 256-bit ones. False without AVX-512.
bool CpuHalvesWideOperations() noexcept;

// Keeps CpuLevel at or below Limit, so that tests and benchmarks can run the narrower kernels
// on a wide machine. The processor's own level stays the ceiling.
void LimitCpuLevel(TCpuLevel Limit) noexcept;

// Limits the level for its own lifetime and restores the previous limit after.
class TCpuLevelLimit {
public:
    explicit TCpuLevelLimit(TCpuLevel Limit) noexcept;
    ~TCpuLevelLimit();
    TCpuLevelLimit(const TCpuLevelLimit&) = delete;
    TCpuLevelLimit& operator=(const TCpuLevelLimit&) = delete;

private:
    TCpuLevel FPrevious;
};

// The level's name, for tests and benchmarks: "baseline", "ssse3", "avx2", "avx512bw",
// "avx512vbmi".
const char* CpuLevelName(TCpuLevel Level) noexcept;

// The processor's own level, whatever the limit.
TCpuLevel CpuProcessorLevel() noexcept;
