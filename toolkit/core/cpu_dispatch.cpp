// SPDX-License-Identifier: MIT
#include "toolkit/core/cpu_dispatch.h"

#include <atomic>

namespace {

// Finds the processor's widest level once, on the first query, then answers each query with the
// lower of that level and a process-wide atomic limit, which TCpuLevelLimit replaces and puts
// back.
TCpuLevel DetectedLevel() noexcept
{
#if CPU_DISPATCH_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi"))
        return cpuAvx512;
    if (__builtin_cpu_supports("avx2")) return cpuAvx2;
    if (__builtin_cpu_supports("ssse3")) return cpuSsse3;
#endif
    return cpuBaseline;
}

// Starts at the top level, so nothing is capped until a caller lowers it.
std::atomic<TCpuLevel> Limit{cpuAvx512};

} // namespace

TCpuLevel CpuLevel() noexcept
{
    static const TCpuLevel Detected = DetectedLevel();
    const TCpuLevel Cap = Limit.load(std::memory_order_relaxed);
    return Cap < Detected ? Cap : Detected;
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
    // Nested limiters must end in reverse order, or an outdated FPrevious would be put back.
    LimitCpuLevel(FPrevious);
}
