/*
 * sound_thread.h: the library's background thread, which feeds the sound
 * device, at real-time priority where the system lets the game ask for it.
 */
#ifndef SOUND_THREAD_H_INCLUDED
#define SOUND_THREAD_H_INCLUDED

/* The name the background thread is given (ps -L, top -H). */
constexpr char sound_thread_name[] = "quadfall-sound";
/* The real-time priority (SCHED_FIFO) asked for it. */
constexpr int sound_thread_priority = 10;

/* Names the library's background thread and asks for real-time priority
 * for it; where that is not allowed it stays as it was. Once sound is
 * installed; later calls do nothing. Without a digital sound device the
 * thread has nothing to feed and keeps its name and priority. */
void raise_sound_thread();

#endif
