// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * tunes.h: turns a tune written as text into a standard MIDI file.
 *
 * A tune file holds, one statement a line ('#' at the start of a word
 * begins a comment):
 *
 *   tempo 84                  quarter notes per minute
 *   time 4/4                  beats per bar / beat unit
 *   voice NAME channel C [program P] [volume V] [pan N] [velocity V]
 *         [gap T] [hold T]    a part: MIDI channel 1..16 (10 = drums, no
 *                             program), General MIDI program 1..128; each
 *                             note is let go T ticks (480 to a quarter, at
 *                             least 1) before its written end, and sounds
 *                             at most `hold` ticks
 *   section NAME ... end      a run of bars
 *   song NAME NAME ...        the order of the sections; the tune loops
 *
 * Inside a section each line is `VOICE [xN] | bar | bar | ...`, the bars
 * repeated N times. A bar is a list of notes NOTE:LENGTH, where NOTE is a
 * pitch like c4 (middle C), f#5 or bb3, a drum name (kick, snare, hat, ...),
 * several of them joined with '+' for a chord, or r for a rest, and LENGTH
 * is 1, 2, 4, 8 or 16 (whole to sixteenth) with an optional '.' for dotted
 * and '!' for an accent. Every bar must fill the time signature exactly,
 * and every voice of a section must have the same number of bars.
 *
 * The MIDI file has one track per voice after a tempo track, each starting
 * with its program, volume and pan, and every track ends on the last bar
 * line with every note already let go, so a looping player starts the tune
 * again without a gap or a hanging note.
 */
#ifndef TUNES_H_INCLUDED
#define TUNES_H_INCLUDED

#include <string>

namespace tunes
{

struct Summary {
    int bars = 0;
    double seconds = 0;
};

/* Reads `tune_file`, writes `midi_file`. Throws std::runtime_error with the
 * file name and line on any error. */
Summary compile(const std::string &tune_file, const std::string &midi_file);

} // namespace tunes

#endif
