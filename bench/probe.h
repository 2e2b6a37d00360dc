// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * probe.h: the frame probe seen from the benchmark: preloading it into a
 * program started with the harness, and reading the record it keeps while
 * the program runs (frames shown, their times, threads and timers).
 */
#ifndef PROBE_H_INCLUDED
#define PROBE_H_INCLUDED

#include <cstdint>
#include <string>
#include <vector>

#include "frame_probe.h"
#include "harness.h"

namespace bench
{

/* Adds the probe to the program `o` starts; it keeps its record in the
 * file .probe of the program's folder. */
void preload_probe(e2e::game::options &o);

/* The count of frames and the times of the latest, read together, and
 * what the blits to the screen have covered and cost so far. */
struct frame_mark {
    uint64_t frames = 0;
    int64_t time_ns = 0; /* CLOCK_MONOTONIC */
    int64_t cpu_ns = 0;  /* the process's processor time */
    uint64_t screen_blits = 0;
    uint64_t whole_screen_blits = 0;
    uint64_t screen_pixels = 0;
    int64_t screen_blit_cpu_ns = 0;
};

/* The record of the probe preloaded into `g`, mapped for reading. */
class probe_view
{
  public:
    /* Waits (20 s at most) for the probe to start; gives up if it does not. */
    explicit probe_view(const e2e::game &g);
    ~probe_view();
    probe_view(const probe_view &) = delete;
    probe_view &operator=(const probe_view &) = delete;

    frame_mark mark() const;
    uint64_t frames() const
    {
        return mark().frames;
    }
    const probe_record &record() const
    {
        return *record_;
    }

    /* The palette fades the program has made, in order. */
    std::vector<probe_fade> fades() const;

    /* Waits until no frame has been shown for `quiet_ms`. */
    bool wait_still(int quiet_ms, int timeout_ms) const;
    /* Waits until frames are being shown again. */
    bool wait_moving(int timeout_ms) const;

  private:
    bool open_record(const std::string &path);
    const probe_record *record_ = nullptr;
};

/* What thread `tid` of process `pid` is, from the order in which the probe
 * saw the threads start: the library starts its background thread (which
 * reads the X server's events, the keyboard among them) in allegro_init
 * and its timer thread in install_timer; any other is named by the object
 * file its code lies in. */
std::string thread_role(const probe_record &r, int pid, int tid);

/* The timers installed now, by the names of their callbacks in the game
 * or the reference program, and their periods. */
std::vector<std::string> installed_timers(const probe_record &r);

} // namespace bench

#endif
