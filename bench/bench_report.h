// What every benchmark prints at its end, so that a reader and scripts/bench.sh see at once
// whether a figure met its target: the figure, its floor (the same work done the cheapest way
// the machine allows, timed in the same run so that load on a shared machine hits both), their
// ratio and the target, then one machine-readable line
//
//   BENCH name=<name> figure=<x> unit=<u> floor=<y> ratio=<r> target=<what><op><t> verdict=ok|over
//
// <what> is "ratio" (figure / floor) or "figure" (the figure itself, for targets in absolute
// units such as a stall in ms); <op> is "<=" or ">=". A missed target also prints a line
// beginning "over target:". Names are words joined by '_'; units carry no spaces.
//
// Header only: a bench includes it and calls bench::report once per figure it judges.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

enum class Judge { RatioAtMost, RatioAtLeast, FigureAtMost, FigureAtLeast };

struct Figure {
    std::string name;   // e.g. "console_startup"
    double figure = 0;  // what the bench measured
    std::string unit;   // e.g. "ms", "us", "lines/s", "%"
    double floor = 0;   // the reference measured in the same run, same unit
    Judge judge = Judge::RatioAtMost;
    double target = 0;  // a ratio or a figure, as `judge` says
    // Set when the bench times its figure and floor in pairs: the median of the pairs' ratios
    // (median_pair_ratio), else figure / floor.
    double pair_ratio = NAN;
};

inline double ratio_of(const Figure &f)
{
    if (!std::isnan(f.pair_ratio)) return f.pair_ratio;
    return f.floor > 0 ? f.figure / f.floor : NAN;
}

inline bool met(const Figure &f)
{
    const double r = ratio_of(f);
    switch (f.judge) {
    case Judge::RatioAtMost: return r <= f.target;  // false for NaN: no floor, no verdict of ok
    case Judge::RatioAtLeast: return r >= f.target;
    case Judge::FigureAtMost: return f.figure <= f.target;
    case Judge::FigureAtLeast: return f.figure >= f.target;
    }
    return false;
}

inline const char *target_kind(Judge j)
{
    return j == Judge::RatioAtMost || j == Judge::RatioAtLeast ? "ratio" : "figure";
}

inline const char *target_op(Judge j)
{
    return j == Judge::RatioAtMost || j == Judge::FigureAtMost ? "<=" : ">=";
}

// Prints the human line, the "over target:" line when missed and the BENCH line; returns
// whether the target was met.
inline bool report(const Figure &f)
{
    const bool ok = met(f);
    const double r = ratio_of(f);
    std::printf("%s: %.6g %s, floor %.6g %s, ratio %.3f, target %s %s %.6g: %s\n", f.name.c_str(), f.figure,
                f.unit.c_str(), f.floor, f.unit.c_str(), r, target_kind(f.judge), target_op(f.judge),
                f.target, ok ? "ok" : "OVER TARGET");
    if (!ok)
        std::printf("over target: %s is %.6g %s (ratio %.3f), the target is %s %s %.6g\n", f.name.c_str(),
                    f.figure, f.unit.c_str(), r, target_kind(f.judge), target_op(f.judge), f.target);
    std::printf("BENCH name=%s figure=%.6g unit=%s floor=%.6g ratio=%.4g target=%s%s%.6g verdict=%s\n",
                f.name.c_str(), f.figure, f.unit.c_str(), f.floor, r, target_kind(f.judge),
                target_op(f.judge), f.target, ok ? "ok" : "over");
    std::fflush(stdout);
    return ok;
}

// Median of a sample (the upper one of the middle two); 0 for an empty sample.
inline double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Median of the ratios of pairs timed one after the other (a[i] / b[i]): under changing load
// the pairs share their moment, which a ratio of two medians does not.
inline double median_pair_ratio(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0) r.push_back(a[i] / b[i]);
    return median(r);
}

}  // namespace bench
