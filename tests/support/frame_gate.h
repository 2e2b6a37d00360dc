// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * frame_gate.h: the file that the frame gate (frame_gate.c, preloaded into
 * the game) and the test that drives it share.
 */
#ifndef FRAME_GATE_H_INCLUDED
#define FRAME_GATE_H_INCLUDED

#include <stdint.h>

#define FRAME_GATE_MAGIC 0x7166676174653031ULL
#define FRAME_GATE_FREE INT64_MAX

struct frame_gate {
    uint64_t magic;    /* FRAME_GATE_MAGIC once the gate is open */
    int64_t waits;     /* calls of vsync() so far */
    int64_t run_until; /* the game runs through the waits up to this one and
                          is held at the next that begins a frame;
                          FRAME_GATE_FREE: never held. Written by the test. */
    int64_t held_at;   /* the number of the wait the game is held at; 0 while
                          it runs */
};

#endif
