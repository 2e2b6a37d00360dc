// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * realtime_kit.h: real-time priority for one of the game's threads asked
 * of RTKit, the desktop's service that grants it to ordinary users, over
 * the system D-Bus.
 */
#ifndef REALTIME_KIT_H_INCLUDED
#define REALTIME_KIT_H_INCLUDED

#include <sys/types.h>

/* Asks RTKit (org.freedesktop.RealtimeKit1 on the system bus) to run the
 * game's thread `thread` (a kernel thread id of this process) at real-time
 * priority `priority` (1..99), or at the highest RTKit grants where that
 * is lower; sets the process's RLIMIT_RTTIME to what RTKit requires first.
 * Returns the priority granted, or 0 where there is no system bus, no
 * RTKit on it, or RTKit refuses. Waits at most a few seconds; says
 * nothing. */
int ask_realtime_kit(pid_t thread, int priority);

#endif
