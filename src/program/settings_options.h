// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_options.h: the OPTIONS screen's choices written back into the
 * settings file's [options], every other line of the file kept as it was.
 */
#ifndef SETTINGS_OPTIONS_H_INCLUDED
#define SETTINGS_OPTIONS_H_INCLUDED

#include <string>

/* From now on remember_options writes into `path` ("": there is no file
 * to write); `create_folder` lets it make the file's folder (for the
 * player's configuration folder, not for --config's). Called by
 * load_settings. */
void remember_options_in(const std::string &path, bool create_folder);

/* The file has been said not to be written (load_settings found it too
 * large): remember_options leaves it alone for the rest of the run. */
void options_not_remembered();

/* Writes NEXT SHAPE and MUSIC as they are now into the settings file's
 * [options], every other line kept as it was: a temporary file beside it,
 * renamed over it (program/files). A file that cannot be written (or that
 * is not a plain file: a folder, a FIFO, a device, links in a loop) is
 * left as it is and said on one line of standard error, once a run, and
 * the game goes on. */
void remember_options();

/* `text`, a settings file, with [options] setting next_shape and music to
 * the values given (the lines the library reads are changed, or added, with
 * the file's own line ending), every other line as it was. */
std::string with_options(const std::string &text, bool show_next, bool music);

#endif
