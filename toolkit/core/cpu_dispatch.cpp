// SPDX-License-Identifier: MIT
#include "toolkit/core/cpu_dispatch.h"

#include <atomic>

#if CPU_DISPATCH_X86
#include <cpuid.h>
#endif

namespace {

// Works out the widest instruction level the processor has and lets callers cap it.
// CpuProcessorLevel keeps the detected level for the life of the process, while CpuLevel reads the
// shared Limit on each call and answers with the lower of the two. TCpuLevelLimit saves the cap,
// replaces it and puts it back at the end of its scope, so nested scopes must end in reverse
// order.
TCpuLevel DetectedLevel() noexcept
{
#if CPU_DISPATCH_X86
    __builtin_cpu_init();
    const bool Avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    const bool Avx512bw = Avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    // The top level's target string also uses the avx512vl forms, so a processor lacking either
    // feature drops to cpuAvx512bw.
    if (Avx512bw && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")) return cpuAvx512vbmi;
    if (Avx512bw) return cpuAvx512bw;
    if (Avx2) return cpuAvx2;
    if (__builtin_cpu_supports("ssse3")) return cpuSsse3;
#endif
    return cpuBaseline;
}

// AMD's family 19h, whose models with AVX-512 are Zen 4 (its Zen 3 models have none).
bool DetectedHalves() noexcept
{
#if CPU_DISPATCH_X86
    unsigned A = 0, B = 0, C = 0, D = 0;
    if (__get_cpuid(0, &A, &B, &C, &D) == 0) return false;
    const bool Amd = B == 0x68747541U && D == 0x69746E65U && C == 0x444D4163U; // "AuthenticAMD"
    if (!Amd || __get_cpuid(1, &A, &B, &C, &D) == 0) return false;
    const unsigned Base = (A >> 8) & 0xFU; // the extended family counts only past 0xF
    // For example, base 0xF plus extended 0xA gives 0x19.
    const unsigned Family = Base == 0xFU ? Base + ((A >> 20) & 0xFFU) : Base;
    // Asks DetectedLevel rather than CpuLevel, so a limit in force at the first call cannot be
    // cached into the answer.
    return Family == 0x19U && DetectedLevel() >= cpuAvx512bw;
#else
    return false;
#endif
}

// Starts at the highest level, so it caps nothing until it is lowered.
std::atomic<TCpuLevel> Limit{cpuAvx512vbmi};

} // namespace

TCpuLevel CpuProcessorLevel() noexcept
{
    static const TCpuLevel Detected = DetectedLevel();
    return Detected;
}

TCpuLevel CpuLevel() noexcept
{
    const TCpuLevel Detected = CpuProcessorLevel();
    const TCpuLevel Cap = Limit.load(std::memory_order_relaxed);
    return Cap < Detected ? Cap : Detected;
}

bool CpuHalvesWideOperations() noexcept
{
    static const bool Halves = DetectedHalves();
    return Halves;
}

void LimitCpuLevel(TCpuLevel Value) noexcept
{
    Limit.store(Value, std::memory_order_relaxed);
}

TCpuLevelLimit::TCpuLevelLimit(TCpuLevel Value) noexcept : FPrevious(Limit.load(std::memory_order_relaxed))
{
    LimitCpuLevel(Value);
}

TCpuLevelLimit::~TCpuLevelLimit()
{
    LimitCpuLevel(FPrevious);
}

const char* CpuLevelName(TCpuLevel Level) noexcept
{
    switch (Level) {
    case cpuBaseline:
        return "baseline";
    case cpuSsse3:
        return "ssse3";
    case cpuAvx2:
        return "avx2";
    case cpuAvx512bw:
        return "avx512bw";
    case cpuAvx512vbmi:
        return "avx512vbmi";
    }
    return "unknown";
}
