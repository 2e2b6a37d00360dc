// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * report.h: the figures the benchmark gathers over its runs, and the
 * report it prints of them against the targets.
 */
#ifndef REPORT_H_INCLUDED
#define REPORT_H_INCLUDED

#include <map>
#include <string>
#include <vector>

#include "frame_probe.h"
#include "measure.h"

namespace bench
{

/* The prefixes of the game's figures: at scale 1 on the 640 x 480 screen,
 * and at scale 2 on the 1920 x 1080 one. */
extern const char scale_1[];
extern const char scale_2[];

/* A screen where the largest whole scale leaves much of it black, on which
 * the fill phase measures the game in whole and in fill side by side: its
 * size, where the filled picture stands, and the prefixes of the games'
 * figures: in whole, in fill (by the X server's RENDER), and in fill on a
 * server without RENDER (by the game itself). */
struct fill_screen {
    int width, height;
    int x, y, fill_width, fill_height;
    std::string whole_prefix, fill_prefix, game_fill_prefix;
};

/* 1366 x 768 (filled 1024 x 768) and 1600 x 900 (filled 1200 x 900). */
extern const std::vector<fill_screen> fill_screens;

/* The kinds of palette fade: the title's and the play screen's fade in,
 * and the fade out after START, Y or EXIT. */
extern const char fade_in_kind[];
extern const char fade_out_kind[];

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
    std::map<std::string, series> fps, cpu_frame, cpu_second, cpu_still, load, others;
    /* How the frames reach the display: per frame, the blits to the
     * screen, those of the whole picture, the pixels they cover and the
     * processor time inside them; the X server's share of a core. */
    std::map<std::string, series> blits, whole_blits, pixels, blit_cpu, x_server;
    /* Palette fades, by kind: how long each lasted, ms, and the processor
     * time of the whole process and of the fading thread meanwhile. */
    std::map<std::string, series> fade_ms, fade_cpu_ms, fade_thread_ms;
    /* Processor time over a whole run of the frames, ms: the game's, and
     * the X server's meanwhile. */
    std::map<std::string, series> run_ms;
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
    /* Adds a palette fade of the kind `name`. */
    void fade(const std::string &name, const probe_fade &f);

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
