#pragma once

// Runs a program's benchmarks and ends the output with a table of each
// benchmark's time relative to its baseline's at the same thread count, so one
// run shows how far every path is from what it is measured against. With
// --benchmark_repetitions the fastest repetition of each counts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct BenchmarkRatio
{
    std::string benchmark;
    std::string baseline;
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(const char* title, std::vector<BenchmarkRatio> ratios) : m_Title(title), m_Ratios(std::move(ratios))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto [it, inserted] = m_Times.try_emplace({run.run_name.function_name, run.threads}, 0.0);
            const double time = run.GetAdjustedRealTime();
            if (inserted || time < it->second)
                it->second = time;
        }
    }

    void PrintRatios() const
    {
        std::printf("\n%s (lower is faster):\n", m_Title.c_str());
        for (const auto& [key, time] : m_Times)
        {
            for (const BenchmarkRatio& ratio : m_Ratios)
            {
                if (ratio.benchmark != key.first)
                    continue;
                const auto baseline = m_Times.find({ratio.baseline, key.second});
                if (baseline == m_Times.end() || baseline->second <= 0)
                    continue;
                std::printf("  %-28s vs %-26s threads:%d  %.2fx\n", key.first.c_str(), ratio.baseline.c_str(),
                            static_cast<int>(key.second), time / baseline->second);
            }
        }
    }

private:
    std::string m_Title;
    std::vector<BenchmarkRatio> m_Ratios;
    std::map<std::pair<std::string, int64_t>, double> m_Times;
};

// The program's main: runs every registered benchmark, then prints the ratios.
inline int RunBenchmarksWithRatios(int argc, char** argv, const char* title, std::vector<BenchmarkRatio> ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(title, std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
