// SPDX-License-Identifier: MIT
#include "family/memory.h"

#include "family/engine.h"
#include "family/grid.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace family {

// Works out a run's memory from the engine's own figure plus the pictures asked for, and
// separately asks the system how much is free. Neither function compares the two; that is left to
// the caller. The size is checked first, so the engine's figure and the cell count are taken only
// for sides within bounds.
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

std::optional<std::uint64_t> AvailableBytes()
{
    std::ifstream Info("/proc/meminfo");
    std::string Line;
    // A line that does not split into name, number and unit is passed over, and an unopened file
    // ends the loop at once. A line reading 2048 kB gives 2,097,152 bytes.
    while (std::getline(Info, Line)) {
        std::istringstream Fields(Line);
        std::string Key;
        std::uint64_t Kilobytes = 0;
        std::string Unit;
        if (Fields >> Key >> Kilobytes >> Unit && Key == "MemAvailable:" && Unit == "kB") return Kilobytes * 1024;
    }
    // sysconf reports failure as -1, so both values stay signed until they have been tested.
    const long Pages = sysconf(_SC_AVPHYS_PAGES);
    const long PageSize = sysconf(_SC_PAGESIZE);
    if (Pages > 0 && PageSize > 0) return static_cast<std::uint64_t>(Pages) * static_cast<std::uint64_t>(PageSize);
    return std::nullopt;
}

} // namespace family
