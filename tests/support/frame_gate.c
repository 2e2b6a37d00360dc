// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * frame_gate.c: preloaded into the game (LD_PRELOAD) by tests that must
 * know which frame a key lands in without timing anything. Each pass of
 * the game's frame loops waits for the retrace with one call of vsync();
 * this library counts those calls and, when the test asks, holds the game
 * at the start of one: the frame before is on the screen, the next not yet
 * begun. The test then sends its key, lets the game run up to the next
 * such wait and reads the screen, which shows the frame the key fell in.
 *
 * A wait that comes after the retrace count moved on since the last wait
 * ended belongs to a pass that outlasted its frame and waits again before
 * it shows it; the game is never held there, only where a frame begins.
 *
 * The test and the library share one small file (frame_gate.h), named by
 * QUADFALL_FRAME_GATE in the game's environment.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <allegro.h>

#include "frame_gate.h"
#include "shared_file.h"

static struct frame_gate *gate;
static int retrace_at_return;

__attribute__((constructor)) static void gate_open(void)
{
    const char *path = getenv("QUADFALL_FRAME_GATE");
    if (!path || !*path)
        return;
    gate = map_fresh_file(path, sizeof *gate);
    if (!gate)
        return;
    gate->run_until = FRAME_GATE_FREE;
    __atomic_store_n(&gate->magic, FRAME_GATE_MAGIC, __ATOMIC_RELEASE);
}

void vsync(void)
{
    static void (*real)(void);
    if (!real)
        real = (void (*)(void))dlsym(RTLD_NEXT, "vsync");
    if (gate) {
        int64_t n = __atomic_add_fetch(&gate->waits, 1, __ATOMIC_ACQ_REL);
        if (retrace_count == retrace_at_return &&
            n > __atomic_load_n(&gate->run_until, __ATOMIC_ACQUIRE)) {
            __atomic_store_n(&gate->held_at, n, __ATOMIC_RELEASE);
            const struct timespec pause = {0, 200000};
            while (n > __atomic_load_n(&gate->run_until, __ATOMIC_ACQUIRE))
                nanosleep(&pause, NULL);
            __atomic_store_n(&gate->held_at, 0, __ATOMIC_RELEASE);
        }
    }
    real();
    retrace_at_return = retrace_count;
}
