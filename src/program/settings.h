/*
 * settings.h: the player's settings file, quadfall.cfg. An INI-style file
 * in the player's configuration folder (or the one --config names) that
 * binds keys and gamepad controls to the game's actions ([keys], [pad]),
 * sets the repeat of held keys
 * ([repeat]) and keeps the OPTIONS screen's choices ([options]). The game
 * never needs it: without it, everything is as the game comes.
 *
 * Values are read through the library's configuration functions, with the
 * library's own allegro.cfg put aside meanwhile and restored after, so that
 * neither file hides the other. The lines are also read here, one by one,
 * to say which line is wrong: a line that is not a setting, an unknown
 * section or name, a bad value, a key or pad control bound to two actions
 * of one screen.
 * Each problem is one line on standard error naming the file, the line and
 * what is wrong, and the setting keeps its default.
 */
#ifndef SETTINGS_H_INCLUDED
#define SETTINGS_H_INCLUDED

#include <string>

/* The settings file: `given` (--config's) if it is not empty; else
 * quadfall/quadfall.cfg in `xdg_config_home` if that is an absolute path,
 * else in `home`/.config if `home` is absolute; else "" (no file). */
std::string settings_file_path(const std::string &given, const char *xdg_config_home,
                               const char *home);

/* Reads the settings file `path` ("" or a missing file: nothing is read
 * and nothing said) and applies it: the keys of the action table, the
 * repeat, NEXT SHAPE and MUSIC. Needs the library and its keyboard
 * installed, for the library's names of the keys. Remembers `path` for
 * remember_options; `create_folder` lets remember_options make the file's
 * folder (for the player's configuration folder, not for --config's). */
void load_settings(const std::string &path, bool create_folder);

/* Writes NEXT SHAPE and MUSIC as they are now into the settings file's
 * [options], every other line kept as it was: a temporary file beside it,
 * renamed over it. A file that cannot be written is said on one line of
 * standard error, once a run, and the game goes on. */
void remember_options();

/* `text`, a settings file, with [options] setting next_shape and music to
 * the values given (the lines the library reads are changed, or added),
 * every other line as it was. */
std::string with_options(const std::string &text, bool next_shape, bool music);

#endif
