#pragma once
// Collects what Google Benchmark measured, so each program can print its figures and ratios
// (and say which marks were missed) once every benchmark has run.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Figure {
    double real_ns = 0;  // real time per iteration: the median over repetitions when repeated
    double min_ns = 0;   // the fastest repetition: what the code costs when nothing else interferes
    std::map<std::string, double> counters;
};

// Adds the fastest repetition to the statistics of a repeated benchmark.
benchmark::internal::Benchmark* with_min(benchmark::internal::Benchmark* b);

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The figure of a benchmark by its registered name; nothing when it did not run.
    std::optional<Figure> find(const std::string& name) const;
    // Whether any benchmark whose name starts with `prefix` ran (a filter may have left it out).
    bool ran(const std::string& prefix) const;

private:
    std::map<std::string, Figure> single_;
    std::map<std::string, Figure> median_;
    std::map<std::string, double> min_;
};

// The summary printed at the end: one figure or ratio a line, marks checked as they are added.
class Summary {
public:
    void heading(const std::string& text);
    void line(const std::string& text);
    // A ratio against its upper mark; a missed mark is remembered for the exit status.
    void ratio(const std::string& what, double value, double at_most);
    void mark(const std::string& what, bool met, const std::string& detail);
    bool all_met() const { return missed_ == 0; }
    int missed() const { return missed_; }

private:
    int missed_ = 0;
};

std::string format(double value, int decimals);

// Google Benchmark's start, with the repetitions of all benchmarks taking turns so that a busy
// spell of the machine does not land on one case alone. False on an unknown argument.
bool initialize(int argc, char** argv);

}  // namespace bench
