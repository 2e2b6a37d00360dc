// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * bench.h: what every part of the benchmark driver shares: its settings,
 * its clock and its messages.
 */
#ifndef BENCH_H_INCLUDED
#define BENCH_H_INCLUDED

#include <string>
#include <vector>

namespace bench
{

struct settings {
    int frame_runs = 5;        /* runs of the frame measurements */
    double frame_seconds = 10; /* length of one frame window */
    double play_seconds = 8;   /* of a play window: the first shape must not land */
    int still_runs = 3;        /* runs of the still-screen measurements */
    double still_seconds = 20; /* length of one still window */
    int cycles = 30;           /* game cycles of the memory run */
    int memcheck_cycles = 3;   /* game cycles under memcheck */
    int attempts = 4;          /* tries at a window the rest of the machine disturbed */
    int quiet_wait = 120;      /* seconds to wait at most for a quiet machine */
    int key_samples = 100;     /* keys of each key-to-picture measurement */
    int sound_samples = 40;    /* keys of the key-to-sound measurement */
    double music_seconds = 60; /* of title music recorded under load */
    std::vector<std::string> phases = {"frames", "still",  "latency", "sound",
                                       "fill",   "memory", "memcheck"};
    /* The library's ALSA buffer the sound phase's game is given in its
     * allegro.cfg ("1024x4": alsa_fragsize x alsa_numfrags); empty: the
     * game's own. */
    std::string sound_buffer;
};

extern settings config; /* the defaults, or the short ones of --quick */
extern int patience;    /* how many times longer to wait: 1, or more under valgrind */

/* Seconds of the steady clock. */
double now_s();

/* One line of progress on standard error. */
void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* Ends the run with status 2 and the reason on standard error. */
[[noreturn]] void give_up(const std::string &why);

} // namespace bench

#endif
