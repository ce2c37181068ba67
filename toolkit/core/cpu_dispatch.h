// SPDX-License-Identifier: MIT
#pragma once
// The one way the program picks CPU-specific code. A kernel for wider instructions is compiled
// on its own with TARGET_SSSE3, TARGET_AVX2 or TARGET_AVX512 and called only when CpuLevel() says the
// processor has them, so one build runs on every x86-64 and is fast on recent ones.
//
// A kernel must not throw: GCC cannot always carry an exception out of code compiled for
// another target. Callers check everything that can fail before entering one, and kernels that
// meet bad input report it by their result.

#if defined(__x86_64__) && defined(__GNUC__)
#define CPU_DISPATCH_X86 1
#define TARGET_SSSE3 __attribute__((target("ssse3")))
#define TARGET_AVX2 __attribute__((target("avx2")))
// AVX-512 with byte and word instructions, 128- and 256-bit forms and byte permutes: Ice Lake and
// later, Zen 4 and later.
#define TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
#else
#define CPU_DISPATCH_X86 0
#endif

enum TCpuLevel { cpuBaseline, cpuSsse3, cpuAvx2, cpuAvx512 };

// The widest level this processor runs, found once, within the limit that LimitCpuLevel sets.
TCpuLevel CpuLevel() noexcept;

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
