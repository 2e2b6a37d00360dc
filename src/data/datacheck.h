// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * datacheck.h: what the game needs of gamedata.dat, checked twice: the
 * file as it lies on disk before the library loads it, and the loaded
 * objects afterwards.
 */
#ifndef DATACHECK_H_INCLUDED
#define DATACHECK_H_INCLUDED

#include <cstddef>

struct DATAFILE;

/* Why the file at `path` cannot be handed to the library's loader, as one
 * "Error: " line without a line break, or nullptr if it can. Reads the
 * whole file, unpacking it if it is compressed as a whole. */
const char *gamedata_file_problem(const char *path);

/* The same for a datafile already in memory, as the library reads it: the
 * bytes after the packing magic, unpacked. */
const char *gamedata_bytes_problem(const unsigned char *bytes, size_t size);

/* Why a loaded data file cannot serve the game, or nullptr if it can. */
const char *gamedata_problem(DATAFILE *file);

#endif
