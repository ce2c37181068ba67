// SPDX-License-Identifier: MIT
#pragma once
// Two pieces of work timed back to back, for ratios on a shared machine: separate runs drift
// by more than the differences measured, runs a few microseconds apart do not. Each Time runs
// Base and Other once, each first in turn so that neither gains from following the other.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

class PairedRatio {
public:
    template <typename TBase, typename TOther>
    void Time(TBase&& Base, TOther&& Other)
    {
        double BaseSeconds;
        double OtherSeconds;
        if (OtherFirst_) {
            OtherSeconds = Seconds(Other);
            BaseSeconds = Seconds(Base);
        } else {
            BaseSeconds = Seconds(Base);
            OtherSeconds = Seconds(Other);
        }
        Base_.push_back(BaseSeconds);
        Other_.push_back(OtherSeconds);
        Ratios_.push_back(OtherSeconds / BaseSeconds);
        OtherFirst_ = !OtherFirst_;
    }

    // The median of Other's time over Base's, pair by pair.
    double Median() { return MedianOf(Ratios_); }
    // The median time of each side, in seconds.
    double BaseMedian() { return MedianOf(Base_); }
    double OtherMedian() { return MedianOf(Other_); }

private:
    template <typename TRun>
    static double Seconds(TRun&& Run)
    {
        const auto T0 = std::chrono::steady_clock::now();
        Run();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    }

    static double MedianOf(std::vector<double>& Values)
    {
        if (Values.empty()) return 0.0;
        const auto Middle = Values.begin() + static_cast<std::ptrdiff_t>(Values.size() / 2);
        std::nth_element(Values.begin(), Middle, Values.end());
        return *Middle;
    }

    std::vector<double> Base_;
    std::vector<double> Other_;
    std::vector<double> Ratios_;
    bool OtherFirst_ = false;
};
