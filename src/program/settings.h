// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings.h: the player's settings file, quadfall.cfg. An INI-style file
 * in the player's configuration folder (or the one --config names) that
 * binds keys and gamepad controls to the game's actions ([keys], [pad]),
 * sets the repeat of held keys ([repeat]), keeps the OPTIONS screen's
 * choices ([options], written back by settings_options) and names the way
 * of scaling the picture ([display]). The game never needs it: without
 * it, everything is as the game comes.
 *
 * The file has the form of the library's own allegro.cfg, but is read here,
 * line by line, and the library's configuration is left alone. What is
 * wrong is said: a line that is not a setting, an unknown section or name,
 * a bad value, a key or pad control bound to two actions of one screen.
 * Each problem is one line on standard error naming the file, the line and
 * what is wrong (settings_messages), and the setting keeps its default.
 */
#ifndef SETTINGS_H_INCLUDED
#define SETTINGS_H_INCLUDED

#include <string>

#include "program/command_line.h"

/* The settings file: `given` (--config's) if it is not empty; else
 * quadfall/quadfall.cfg in `xdg_config_home` if that is an absolute path,
 * else in `home`/.config if `home` is absolute; else "" (no file). */
std::string settings_file_path(const std::string &given, const char *xdg_config_home,
                               const char *home);

/* Reads the settings file `path` ("": nothing is read and nothing said; a
 * missing file: nothing is read, and it is said where --config named it,
 * that is without `create_folder`) and applies it: the keys of the action table, the
 * repeat, NEXT SHAPE and MUSIC. Only a plain file of at most 1 MB is read
 * (program/files); anything else is said once and the game plays with the
 * defaults. Needs the library and its keyboard installed, for the library's
 * names of the keys. Has remember_options write into `path`;
 * `create_folder` lets it make the file's folder (for the player's
 * configuration folder, not for --config's). */
void load_settings(const std::string &path, bool create_folder);

/* The way of scaling the last file loaded names ([display] scaling = auto,
 * whole or fill); automatic where it names none, or a bad one (said).
 * The command line's --scaling or --scale comes first. */
scaling_mode settings_scaling();

#endif
