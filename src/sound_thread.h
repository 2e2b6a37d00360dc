/*
 * sound_thread.h: the library's background thread, which feeds the sound
 * device, raised above busy programs where the system lets the game ask
 * for it.
 */
#ifndef SOUND_THREAD_H_INCLUDED
#define SOUND_THREAD_H_INCLUDED

/* The name the background thread is given (ps -L, top -H). */
constexpr char sound_thread_name[] = "quadfall-sound";
/* The nice value asked for it, or the lowest the player's limit allows. */
constexpr int sound_thread_nice = -20;
/* The real-time priority (SCHED_FIFO) asked for it where no nice value
 * below 0 is allowed. */
constexpr int sound_thread_priority = 10;

/* Names the library's background thread and raises it: the lowest nice
 * value allowed, else real-time priority; where neither is allowed it
 * stays as it was. Once sound is installed; later calls do nothing. */
void raise_sound_thread();

#endif
