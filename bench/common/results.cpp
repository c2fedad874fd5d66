/*
 * Stands between Google Benchmark and the programs' own summaries. The library hands finished runs
 * to the collector, which files them by registered name and passes them on to the console. After
 * the run, a program looks figures up and feeds them to a Summary, which prints them and counts
 * missed marks for the exit status.
 */
#include "common/results.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace bench {

void Collector::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A skipped run leaves no entry, so find and ran treat it as not having run.
        if (run.error_occurred) continue;
        Figure figure;
        const double units_a_second = benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The adjusted time is per iteration in the benchmark's own unit. For microseconds the
        // multiplier is 1e6, so 12.3 becomes 12,300 ns.
        figure.real_ns = run.GetAdjustedRealTime() / units_a_second * 1e9;
        for (const auto& [name, counter] : run.counters) figure.counters[name] = counter.value;
        // The name without the suffixes the library adds for repetitions, minimum time or
        // aggregate, so lookups can use the registered one.
        const std::string& name = run.run_name.function_name;
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") median_[name] = figure;
            if (run.aggregate_name == "min") min_[name] = figure.real_ns;
        } else {
            figure.min_ns = figure.real_ns;
            single_[name] = figure;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

// The median wins over a single run. Without a "min" aggregate the median also stands in for the
// fastest time.
std::optional<Figure> Collector::find(const std::string& name) const {
    const auto found = median_.find(name);
    if (found == median_.end()) {
        const auto single = single_.find(name);
        if (single == single_.end()) return std::nullopt;
        return single->second;
    }
    Figure figure = found->second;
    const auto min = min_.find(name);
    figure.min_ns = min == min_.end() ? figure.real_ns : min->second;
    return figure;
}

// A plain prefix test: "frame" also matches "frame_enemies/...".
bool Collector::ran(const std::string& prefix) const {
    for (const auto* runs : {&median_, &single_})
        for (const auto& [name, figure] : *runs)
            if (name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

benchmark::internal::Benchmark* with_min(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("min",
                                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

std::string format(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Summary::heading(const std::string& text) {
    std::cout << "\n== " << text << "\n";
}

void Summary::line(const std::string& text) {
    std::cout << "  " << text << "\n";
}

void Summary::ratio(const std::string& what, double value, double at_most) {
    // A value equal to the mark meets it; a NaN compares false and counts as missed.
    mark(what + " = " + format(value, 3), value <= at_most, "mark: at most " + format(at_most, 2));
}

void Summary::mark(const std::string& what, bool met, const std::string& detail) {
    if (!met) ++missed_;
    std::cout << "  " << what << "  (" << detail << ")  " << (met ? "ok" : "MISSED") << "\n";
}

bool initialize(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name and before the user's arguments, so the same flag given
    // on the command line comes later and wins.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

}  // namespace bench
