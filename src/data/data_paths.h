// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * data_paths.h: where the game reads its data files, gamedata.dat and the
 * music's patch set patches.dat.
 */
#ifndef DATA_PATHS_H_INCLUDED
#define DATA_PATHS_H_INCLUDED

#include <string>

/* True where the build gives the data a folder of its own (the installed
 * game's), which the game then reads them from by that path. */
bool data_in_own_folder();

/* The path of the data file `name`: in the data folder where the build
 * gives one, else `name` itself, in the working directory (the game as
 * built, and its tests). */
std::string data_path(const char *name);

#endif
