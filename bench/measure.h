// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * measure.h: one window of measurement of a running program: the frames
 * the probe saw shown, the processor time of the program and of each of
 * its threads, and how busy the rest of the machine was meanwhile.
 */
#ifndef MEASURE_H_INCLUDED
#define MEASURE_H_INCLUDED

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "probe.h"

namespace bench
{

struct window {
    double seconds = 0;
    double load = 0;
    double others_percent = 0; /* the rest of the machine, % of a core */
    long frames = 0;
    double fps = 0;
    double cpu_ms_per_frame = 0;      /* whole process, from the probe */
    double cpu_per_second = 0;        /* whole process, from the probe, % of a core */
    double cpu_percent = 0;           /* whole process, from /proc */
    double x_server_percent = 0;      /* the X server the program draws on, % of a core */
    double blits_per_frame = 0;       /* blits to the screen */
    double whole_blits_per_frame = 0; /* of those, of the whole 640 x 480 */
    double pixels_per_frame = 0;      /* pixels they covered */
    double blit_cpu_ms_per_frame = 0; /* processor time inside them */
    std::map<std::string, double> thread_percent;
    std::map<std::string, double> thread_wakeups; /* per second */
    std::vector<std::string> timers;              /* installed during the window */
    std::string driver;                           /* the library's graphics driver */
};

/* A window counts only if the rest of the machine (everything but the
 * program measured, the benchmark's X server and the driver) used at most
 * this much of one core during it. */
constexpr double others_limit = 15;

/* Frames shown and processor time over `seconds`, the program running on
 * its own. */
window measure_frames(const e2e::game &p, const probe_view &probe, double seconds);

/* Measures with `measure` when the rest of the machine is quiet, again
 * while it was not (at most config.attempts times in all). */
window measure_quietly(const e2e::game &p, const std::function<window()> &measure);

/* Processor use of a screen that waits, over `seconds`, once it has come
 * to rest; measured when the rest of the machine is quiet, as
 * measure_quietly. */
window measure_still(const e2e::game &p, const probe_view &probe, double seconds);

} // namespace bench

#endif
