// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_bindings.h: the [keys] and [pad] sections of the settings file:
 * the keys and pad controls it binds to each action, checked, and refused
 * where one would serve two actions of one screen.
 */
#ifndef SETTINGS_BINDINGS_H_INCLUDED
#define SETTINGS_BINDINGS_H_INCLUDED

#include <string>

/* Forgets what an earlier file bound: every action on its defaults. */
void begin_bindings();

/* Reads `action = value` of [keys] (or of [pad]) at line `line`, the value
 * as the library read it; a value that names no key (or pad control) is
 * said, and the action keeps its default. */
void read_key_binding(int line, int action, const std::string &value);
void read_pad_binding(int line, int action, const std::string &value);

/* Refuses every key or pad control bound to two actions of one screen
 * (both actions go back to their defaults, said), then binds every action
 * of the game's action table to the file's sources or its defaults. */
void apply_bindings();

#endif
