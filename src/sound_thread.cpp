/*
 * sound_thread.cpp: the library's background thread, raised above busy
 * programs.
 *
 * The library feeds its ALSA device from its background thread, which
 * wakes every millisecond and writes one period of 512 frames each 10 ms
 * while the device has room; the same thread reads the X server's events.
 * With the game's small sound buffer (three periods, some 35 ms) that
 * thread must not be kept off the processor for long: at ordinary
 * priority, with both cores busy with other programs, it was seen to wait
 * 30 to 150 ms, the device ran dry and the music stopped for as long. Sound
 * servers and players raise their own feeding threads for the same reason.
 *
 * The thread is the library's: the game has it run a function of its own
 * once, through the library's background manager, to learn its thread id,
 * then raises that thread alone, with SCHED_RESET_ON_FORK so that nothing
 * it might start inherits what it is given:
 *
 * - first to the highest nice value the player may take, down to -20
 *   (RLIMIT_NICE, e.g. the sound server's group, or root): the scheduler
 *   then runs it almost as soon as it wakes, however busy the other
 *   programs are, and it still sleeps as an ordinary thread does;
 * - where no nice value below 0 is allowed, to SCHED_FIFO at a low
 *   priority (below the sound server's), for a player whose real-time
 *   limit (RLIMIT_RTPRIO, e.g. the audio group's) reaches it. A real-time
 *   thread's sleeps end without the kernel's usual slack and each of its
 *   wake-ups preempts whatever runs: for a thread that wakes a thousand
 *   times a second that cost the whole game a fifth more processor time
 *   during a palette fade, which is why it comes second.
 *
 * Anyone else keeps the ordinary priority, and the larger buffer the
 * README describes is the remedy on a busy machine.
 */
#include "sound_thread.h"

#include <algorithm>
#include <allegro.h>
#include <allegro/platform/aintunix.h>
#include <atomic>
#include <sched.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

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

/* Gives `thread` the lowest nice value the player may take, at most
 * sound_thread_nice below 0; false where none below 0 is allowed. */
bool raise_nice(pid_t thread)
{
    /* Reset on fork first: a thread that has been raised cannot take
     * that back without the right to change priorities. */
    sched_param ordinary{};
    if (sched_setscheduler(thread, SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary) != 0)
        return false;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), sound_thread_nice) == 0)
        return true;
    /* The limit allows nice values down to 20 - limit. */
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur <= 20)
        return false;
    const int lowest = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), lowest) == 0;
}

} // namespace

void raise_sound_thread()
{
    static bool done = false;
    if (done || !_unix_bg_man || !_unix_bg_man->multi_threaded)
        return;
    done = true;
    if (_unix_bg_man->register_func(note_background_thread) != 0)
        return;
    /* The thread runs its functions every 10 ms. */
    for (int waited = 0; waited < 1000 && background_thread.load() == 0; waited++)
        usleep(1000);
    _unix_bg_man->unregister_func(note_background_thread);
    const pid_t thread = background_thread.load();
    if (thread == 0)
        return;
    /* Each refused without the right to it: the thread keeps its
     * priority. */
    if (raise_nice(thread))
        return;
    sched_param param{};
    param.sched_priority = sound_thread_priority;
    sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
}
