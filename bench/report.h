/*
 * report.h: the figures the benchmark gathers over its runs, and the
 * report it prints of them against the targets.
 */
#ifndef REPORT_H_INCLUDED
#define REPORT_H_INCLUDED

#include <map>
#include <string>
#include <vector>

#include "measure.h"

namespace bench
{

/* One figure over the repeated runs. */
struct series {
    std::vector<double> values;
    void add(double v)
    {
        values.push_back(v);
    }
    double median() const;
    double min() const;
    double max() const;
    /* "median (min .. max, n runs)", each printed with `fmt`. */
    std::string text(const char *fmt) const;
};

/* Every figure, by the name of what was measured. */
struct results {
    std::map<std::string, series> fps, cpu_frame, cpu_still, load, others;
    std::map<std::string, std::map<std::string, series>> threads, wakeups;
    std::map<std::string, std::vector<std::string>> timers;
    std::map<std::string, std::string> drivers;
    std::vector<std::string> order;
    std::vector<std::string> lines; /* other findings, printed as they are */
    std::vector<std::string> misses;

    /* Adds a window of frames shown, and says so. */
    void frames(const std::string &name, const window &w);
    /* Adds a window of a screen that waits, and says so; a frame shown in
     * it is a miss. */
    void still(const std::string &name, const window &w);

  private:
    void note(const std::string &name);
    /* What every window gives: processor use, whole and per thread. */
    void common(const std::string &name, const window &w);
};

extern results out; /* the figures of this run */

/* Prints the figures, the targets met or not, the other findings and the
 * list of what was not met to standard output. */
void print_report();

} // namespace bench

#endif
