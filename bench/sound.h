// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound.h: a key's sound, heard on the monitor of a private sound
 * server's null sink, and the title music recorded while two busy loops
 * hold both cores; the game and its sound server run as an ordinary user.
 */
#ifndef BENCH_SOUND_H_INCLUDED
#define BENCH_SOUND_H_INCLUDED

#include <string>

#include "harness.h"

namespace bench
{

/* What the names of the sound figures taken without RTKit hold: their
 * key delays are shown, not held to the target. */
constexpr char without_realtime[] = "without RTKit";

/* The game `o` (its music off) on a private sound server whose default
 * sink is a null sink, its monitor recorded, the server and the game run
 * as an ordinary user with `system_bus` (a DBUS_SYSTEM_BUS_ADDRESS
 * setting) as their system bus: Enter on OPTIONS, `samples` times, each
 * time until the menu's confirm sample is heard. Figures under `name` +
 * "confirm sample". Gives up the run if the sound server cannot be
 * started. */
void key_to_sound(const std::string &name, e2e::game::options o, int samples,
                  const std::string &system_bus);

/* The game `o` with its title music playing on the same kind of server
 * for `seconds`, while two busy loops hold both cores: the runs of digital
 * silence inside the tune (it has none of its own), and those of them that
 * came while the machine itself stood still (a real-time watch on each
 * processor woken over 5 ms late). Figures under `name` + "title music";
 * a run over 5 ms at any other time is a miss. */
void music_under_load(const std::string &name, e2e::game::options o, double seconds,
                      const std::string &system_bus);

} // namespace bench

#endif
