// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * frame_probe.h: the layout of the file that the frame probe
 * (frame_probe.c, preloaded into the program watched) writes and the
 * benchmark reads while the program runs.
 */
#ifndef FRAME_PROBE_H_INCLUDED
#define FRAME_PROBE_H_INCLUDED

#include <stdint.h>

#define PROBE_MAGIC 0x71666672616d6531ULL
#define PROBE_MAX_THREADS 16
#define PROBE_MAX_TIMERS 16
#define PROBE_MAX_FADES 64

struct probe_thread {
    int32_t tid; /* the thread's id, as in /proc/<pid>/task/<tid> */
    int32_t pad;
    uint64_t offset; /* its start routine's offset in that object file */
    char object[48]; /* the object file its start routine lies in */
};

struct probe_timer {
    uint64_t offset;   /* the callback's offset in its object file */
    int64_t period_us; /* its latest period, microseconds */
    int32_t installed; /* 1 while installed */
    int32_t pad;
    uint64_t installs; /* calls that installed it or set its period */
    char object[48];   /* the object file the callback lies in */
};

struct probe_fade {
    int32_t fade_in;       /* 1 for fade_in, 0 for fade_out */
    int32_t speed;         /* the speed the program asked for; 0: a fade of its own */
    int64_t start_ns;      /* CLOCK_MONOTONIC when it began, ns */
    int64_t wall_ns;       /* how long it lasted, ns */
    int64_t cpu_ns;        /* processor time of the whole process meanwhile, ns */
    int64_t thread_cpu_ns; /* of the thread that faded (converting and putting the picture) */
};

struct probe_record {
    uint64_t magic;            /* PROBE_MAGIC once the probe is running */
    int32_t main_tid;          /* the process id: the main thread */
    int32_t thread_count;      /* threads started, in order */
    uint64_t vsyncs;           /* calls of vsync() */
    uint64_t frames;           /* frames: calls of vsync(), one at the start of each pass
                                  of the program's frame loops */
    uint64_t seq;              /* odd while the two times below change */
    int64_t last_frame_ns;     /* CLOCK_MONOTONIC at the latest frame, ns */
    int64_t last_frame_cpu_ns; /* the process's processor time then, ns */
    int32_t timer_count;       /* entries of timers[] in use */
    int32_t pad;
    char driver[32];             /* the library's graphics driver, as it names it */
    uint64_t screen_blits;       /* blits to the screen, whatever their size */
    uint64_t whole_screen_blits; /* of those, blits of a whole 640 x 480 bitmap */
    uint64_t screen_pixels;      /* pixels those blits covered */
    int64_t screen_blit_cpu_ns;  /* processor time of the threads inside them, ns: the
                                    library's conversion and putting the region on the window */
    int32_t fade_count;          /* fades begun; the first PROBE_MAX_FADES kept below */
    int32_t pad2;
    struct probe_thread threads[PROBE_MAX_THREADS];
    struct probe_timer timers[PROBE_MAX_TIMERS];
    struct probe_fade fades[PROBE_MAX_FADES];
};

#endif
