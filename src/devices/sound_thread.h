// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound_thread.h: the library's background thread, which feeds the sound
 * device, at real-time priority where the system lets the game have it.
 */
#ifndef SOUND_THREAD_H_INCLUDED
#define SOUND_THREAD_H_INCLUDED

/* The name the background thread is given (ps -L, top -H). */
constexpr char sound_thread_name[] = "quadfall-sound";
/* The real-time priority asked for it (1..99): below the sound server's. */
constexpr int sound_thread_priority = 10;

/* Names the library's background thread and raises it to real-time
 * priority: SCHED_FIFO from the kernel where the player may take it (a
 * real-time limit that reaches sound_thread_priority, or root), otherwise
 * SCHED_RR from RTKit where it runs and allows it; either with
 * SCHED_RESET_ON_FORK. Where neither allows it the thread stays as it
 * was. Once sound is installed; later calls do nothing and give the first
 * answer. Without a digital sound device the thread has nothing to feed
 * and keeps its name and priority. Returns 1 where the thread runs at
 * real-time priority, 0 otherwise. */
int raise_sound_thread();

#endif
