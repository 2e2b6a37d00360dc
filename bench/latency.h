/*
 * latency.h: how long a player waits for what a key does, measured from
 * outside as a player meets it: a key event sent to the X server with
 * XTest at a random moment within the frame, and the X server's picture
 * read every millisecond until the pixels the key affects change; and a
 * key's sound, heard on the monitor of a private sound server's null sink.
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

/* The game `o` (its music off) on a private sound server whose default
 * sink is a null sink, its monitor recorded: Enter on OPTIONS, `samples`
 * times, each time until the menu's confirm sample is heard. Figures under
 * `name` + "confirm sample". Gives up the run if the sound server cannot
 * be started. */
void key_to_sound(const std::string &name, e2e::game::options o, int samples);

/* The game `o` with its title music playing on the same kind of server
 * for `seconds`, while two busy loops hold both cores: the runs of digital
 * silence inside the tune (it has none of its own), and those of them that
 * came while the machine itself stood still (a real-time watch on each
 * processor woken over 5 ms late). Figures under `name` + "title music";
 * a run over 5 ms at any other time is a miss. */
void music_under_load(const std::string &name, e2e::game::options o, double seconds);

/* Adds the figures gathered to the report (out.lines), each held against
 * its target (out.misses). */
void report_latency();

} // namespace bench

#endif
