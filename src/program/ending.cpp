// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * ending.cpp: the ending signals, taken by a thread of their own, and the
 * one path by which a started game ends.
 *
 * The signals are blocked in every thread before the library starts its
 * own, so that none of its threads is ever interrupted in the middle of
 * drawing or holding a lock (the library's own handlers shut it down from
 * inside the interrupted thread, which could crash or hang). A thread of
 * ours takes them with sigwait and leaves a request that the main thread
 * acts on at its next look, at most a few tenths of a second later.
 */
#include "program/ending.h"

#include <allegro.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "game.h"
#include "global.h"
#include "program/files.h"

namespace
{

constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int signal_count = sizeof ending_signals / sizeof ending_signals[0];

/* The dispositions each ending signal had when the game started. */
struct sigaction at_start[signal_count];

/* The ending signals the game takes: those not ignored at start. */
sigset_t taken;

/* The first ending signal that arrived, or 0. */
std::atomic<int> signal_arrived{0};

/* Longest stretch rest_or_end sleeps between two looks, ms. */
constexpr int look_every_ms = 50;

/* The signal thread: waits for the ending signals, for as long as the
 * program runs; the first one is the one the run ends with. */
void take_signals()
{
    for (;;) {
        int sig = 0;
        if (sigwait(&taken, &sig) != 0)
            continue;
        int none = 0;
        signal_arrived.compare_exchange_strong(none, sig);
    }
}

} // namespace

void take_ending_signals()
{
    sigemptyset(&taken);
    for (int i = 0; i < signal_count; i++) {
        sigaction(ending_signals[i], nullptr, &at_start[i]);
        if (at_start[i].sa_handler != SIG_IGN)
            sigaddset(&taken, ending_signals[i]);
    }
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    std::thread(take_signals).detach();
}

void keep_signal_dispositions()
{
    for (int i = 0; i < signal_count; i++)
        sigaction(ending_signals[i], &at_start[i], nullptr);
}

bool ending_asked()
{
    return signal_arrived.load() != 0 || close_button_flag == 1;
}

void end_if_asked()
{
    const int sig = signal_arrived.load();
    if (sig != 0)
        end_run(128 + sig);
    if (close_button_flag == 1)
        end_run(EXIT_SUCCESS);
}

void rest_or_end(int ms)
{
    for (;;) {
        end_if_asked();
        if (ms <= 0)
            return;
        const int step = ms < look_every_ms ? ms : look_every_ms;
        rest(static_cast<unsigned>(step));
        ms -= step;
    }
}

void end_run(int status)
{
    /* A name being typed is dropped with the game: the table keeps what
     * it held. */
    stop_midi();
    game_shutdown();
    allegro_exit();
    remove_unfinished_write();
    std::exit(status);
}
