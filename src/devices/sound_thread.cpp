// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound_thread.cpp: the library's background thread at real-time priority.
 *
 * The library feeds its ALSA device from its background thread, which
 * wakes every millisecond and writes one period of 512 frames each 10 ms
 * while the device has room; the same thread reads the X server's events.
 * With the game's small sound buffer (two periods, some 23 ms) that
 * thread must not be kept off the processor for long: at ordinary
 * priority, with both cores busy with other programs, it was seen to wait
 * 30 to 150 ms, the device ran dry and the music stopped for as long. Sound
 * servers and players raise their own feeding threads for the same reason.
 *
 * The thread is the library's: the game has it run a function of its own
 * once, through the library's background manager, to learn its thread id,
 * then asks the kernel for SCHED_FIFO at a low priority for that thread
 * (below the sound server's), with SCHED_RESET_ON_FORK so that nothing it
 * might start inherits it. The kernel allows that to a player whose
 * real-time limit (RLIMIT_RTPRIO, e.g. the audio group's) reaches the
 * priority, and to root. Anyone else asks RTKit, as the desktop's sound
 * programs do (realtime_kit.h), which gives SCHED_RR at the same priority.
 * Where neither allows it the thread keeps the ordinary priority, and the
 * game takes a larger sound buffer (sound.cpp).
 * Without a digital sound device (the library's "no sound" driver) the
 * thread feeds nothing, and a thread woken every millisecond ahead of
 * every other program would only cost the machine: it is left alone.
 */
#include "devices/sound_thread.h"

#include <allegro.h>
#include "desktop/allegro_internals.h"
#include "devices/realtime_kit.h"
#include <atomic>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

/* The background thread's id, once it has run note_background_thread. */
std::atomic<pid_t> background_thread{0};

/* Runs on the background thread, among the library's own functions. */
void note_background_thread(int)
{
    if (background_thread.load() != 0)
        return;
    prctl(PR_SET_NAME, sound_thread_name);
    background_thread.store(static_cast<pid_t>(syscall(SYS_gettid)));
}

} // namespace

int raise_sound_thread()
{
    static int done = 0, raised = 0;
    if (done || !_unix_bg_man || !_unix_bg_man->multi_threaded || !digi_driver ||
        digi_driver->id == DIGI_NONE)
        return raised;
    done = 1;
    if (_unix_bg_man->register_func(note_background_thread) != 0)
        return raised;
    /* The thread runs its functions every 10 ms. */
    for (int waited = 0; waited < 1000 && background_thread.load() == 0; waited++)
        usleep(1000);
    _unix_bg_man->unregister_func(note_background_thread);
    const pid_t thread = background_thread.load();
    if (thread == 0)
        return raised;
    sched_param param{};
    param.sched_priority = sound_thread_priority;
    /* Refused without the right to it: RTKit is asked instead. */
    raised = sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0 ||
             ask_realtime_kit(thread, sound_thread_priority) > 0;
    return raised;
}
