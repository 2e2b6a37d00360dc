// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * proc_stats.h: what the benchmark reads from /proc: the processor time of
 * a process and of each of its threads, their wake-ups, the load of the
 * whole machine and the share of it that the benchmark itself takes.
 */
#ifndef PROC_STATS_H_INCLUDED
#define PROC_STATS_H_INCLUDED

#include <map>
#include <string>
#include <vector>

namespace bench
{

/* The load average over the last minute, or -1. */
double load_average();

/* Clock ticks a second, the unit of the times below. */
long clock_ticks_per_second();

/* Time each thread of `pid` has run, nanoseconds, by thread id (the
 * scheduler's own count, /proc's schedstat). */
std::map<int, long long> thread_ns(int pid);

/* Times each thread of `pid` has gone to sleep (voluntary context
 * switches): its wake-ups, by thread id. */
std::map<int, long> thread_sleeps(int pid);

/* utime + stime of the whole process, clock ticks; -1 if it is gone. */
long process_ticks(int pid);

/* The processor clock of the whole process, nanoseconds, threads that have
 * ended included; -1 if it is gone. A waiting screen takes some 3% of a
 * core, a few clock ticks a second: whole ticks would blur it by more than
 * the differences looked for. */
long long process_ns(int pid);

/* Busy clock ticks of all the processors together: user, nice, system,
 * irq and softirq time of /proc/stat. */
long machine_busy_ticks();

/* Notes the X server of `display` as one of the benchmark's: the Xvfb whose
 * command line names the display or, for one the driver started itself
 * (e2e::x_server), its Xvfb child not noted yet. */
void note_x_server(const std::string &display);

/* Clock ticks used by the X server of `display` (noted before); -1 if
 * unknown. */
long x_server_ticks(const std::string &display);

/* Clock ticks used by the benchmark itself: this driver and its X servers
 * (those noted, and the one DISPLAY named at the start). */
long our_ticks();

/* Waits (at most config.quiet_wait seconds) until the rest of the machine,
 * all but the programs `pids` and the benchmark itself, has used less than
 * a tenth of a core in each of two seconds in a row. */
void wait_for_quiet(const std::vector<int> &pids);

} // namespace bench

#endif
