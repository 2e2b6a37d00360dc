// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound.h: the game's sound set-up: digital sound for the effects, the
 * library's software MIDI player for the music, a small buffer so that a
 * sound comes soon after its key, and the thread that feeds the device
 * raised (sound_thread); where it cannot be raised, a larger buffer.
 */
#ifndef SOUND_H_INCLUDED
#define SOUND_H_INCLUDED

/* Installs the library's sound, once: the first call sets it up, later
 * calls find it installed and do nothing. Returns 0, or -1 where not even
 * the silent drivers start. Without a sound device the game plays in
 * silence, and says so once on standard error. Where the thread that
 * feeds the device cannot have real-time priority, the sound is installed
 * again with the larger buffer, silently. */
int setup_sound();

/* Asks the library's ALSA driver for a small sound buffer (alsa_fragsize
 * 512 frames, alsa_numfrags 2), each where the player's allegro.cfg does
 * not set it, and, for the installed game, its patch set in the data folder
 * where the player names none; setup_sound calls it. */
void ask_for_small_sound_buffer();

/* The same with the buffer for a feeding thread at ordinary priority
 * (alsa_fragsize 1024 frames, alsa_numfrags 4); setup_sound calls it
 * where the thread cannot be raised. */
void ask_for_larger_sound_buffer();

#endif
