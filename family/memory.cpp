// SPDX-License-Identifier: MIT
#include "family/memory.h"

#include "family/engine.h"
#include "family/grid.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace family {

// Sets the bytes a run would need against the bytes a process may still take. The need is the
// engine's own figure plus three bytes a cell for a colour picture and one for an indexed one, so
// 200 x 200 with both adds 160000. The supply is the system's free memory, lowered to what an
// address-space limit leaves. The two functions share no state and do not call each other.
std::uint64_t EstimateBytes(int Width, int Height, const Rule& R, OutputsWanted Outputs, int Threads)
{
    if (Width < MinSide || Width > MaxSide || Height < MinSide || Height > MaxSide)
        throw FamilyError("size " + std::to_string(Width) + " x " + std::to_string(Height) + " is not 1 to " + std::to_string(MaxSide) +
                          " on each side");
    const std::uint64_t Cells = static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
    std::uint64_t Bytes = Engine::RunBytes(R, Width, Height, Threads);
    if (Outputs.Rgb) Bytes += 3 * Cells;
    if (Outputs.Indexed) Bytes += Cells;
    return Bytes;
}

namespace {

// MemAvailable from /proc/meminfo, else the free pages sysconf reports.
std::optional<std::uint64_t> FreeMemory()
{
    std::ifstream Info("/proc/meminfo");
    std::string Line;
    while (std::getline(Info, Line)) {
        std::istringstream Fields(Line);
        std::string Key;
        std::uint64_t Kilobytes = 0;
        std::string Unit;
        // A line whose second field is no number fails to extract and is passed over;
        // "MemAvailable: 2048 kB" gives 2097152.
        if (Fields >> Key >> Kilobytes >> Unit && Key == "MemAvailable:" && Unit == "kB") return Kilobytes * 1024;
    }
    const long Pages = sysconf(_SC_AVPHYS_PAGES);
    const long PageSize = sysconf(_SC_PAGESIZE);
    if (Pages > 0 && PageSize > 0) return static_cast<std::uint64_t>(Pages) * static_cast<std::uint64_t>(PageSize);
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> AvailableBytes()
{
    std::optional<std::uint64_t> Result = FreeMemory();
    rlimit Limit{};
    if (getrlimit(RLIMIT_AS, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) {
        // Stays 0 if statm cannot be read, and then the whole limit counts as room.
        std::uint64_t Pages = 0;
        std::ifstream("/proc/self/statm") >> Pages;
        const std::uint64_t Used = Pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        // Unsigned, so a process already past its limit would wrap to a huge room without this
        // test.
        const std::uint64_t Room = Limit.rlim_cur > Used ? Limit.rlim_cur - Used : 0;
        Result = Result ? std::min(*Result, Room) : Room;
    }
    return Result;
}

} // namespace family
