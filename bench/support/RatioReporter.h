#pragma once

// Keeps each run's time per iteration so that, with repetitions, the median of
// them stands for a benchmark when a program prints its ratios against a floor
// measured in the same run.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace brevaro::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            const auto iterations = static_cast<double>(run.iterations);
            m_real[run.run_name.function_name].push_back(run.real_accumulated_time / iterations);
            m_cpu[run.run_name.function_name].push_back(run.cpu_accumulated_time / iterations);
        }
    }

    // Seconds per iteration, real or CPU time; 0 when the benchmark did not run.
    double median(const std::string& name, bool cpu = false) const {
        const auto& samples = cpu ? m_cpu : m_real;
        const auto it = samples.find(name);
        if (it == samples.end() || it->second.empty())
            return 0;
        std::vector<double> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> m_real;
    std::map<std::string, std::vector<double>> m_cpu;
};

// Runs the registered benchmarks into the reporter. On a shared machine single
// runs drift, so by default each benchmark runs five times, interleaved, and
// the medians are compared; flags given on the command line come later and win.
inline void runWithMedians(int argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace brevaro::bench
