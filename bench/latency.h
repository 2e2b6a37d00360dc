// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * latency.h: how long a player waits for what a key does, measured from
 * outside as a player meets it: a key event sent to the X server with
 * XTest at a random moment within the frame, and the X server's picture
 * read every millisecond until the pixels the key affects change; and the
 * record of every key delay, on the screen and in the sound (sound.h),
 * with its report.
 */
#ifndef LATENCY_H_INCLUDED
#define LATENCY_H_INCLUDED

#include <string>

#include "harness.h"

namespace bench
{

/* Where the game's picture shows on the current screen. */
struct picture_place {
    int x = 0, y = 0, scale = 1;
};

/* From the title menu: START and, during the free fall of shapes, Left
 * and Right, `samples` times, the sideways shift told apart from the fall;
 * then back at the title menu, Down, `samples` times, the menu pointer
 * watched. The game is left at the title menu. Figures under `name` +
 * "play, Left and Right" and + "title menu, Down". */
void key_to_picture(const std::string &name, const picture_place &place, int samples);

/* Adds one key's delay, ms, to the figures under `name`, and says so. */
void add_delay(const std::string &name, double ms);

/* Counts a key whose effect was not seen under `name`, and says so. */
void add_miss(const std::string &name);

/* Adds a finding to the report as it is. */
void add_note(const std::string &text);

/* A random whole number of milliseconds from `from` to `to`. */
int random_ms(int from, int to);

/* Adds the figures gathered to the report (out.lines), each held against
 * its target (out.misses). */
void report_latency();

} // namespace bench

#endif
