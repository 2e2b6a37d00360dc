// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * printable.h: what a player typed or a file holds, fit for one line of a
 * message on the player's terminal: nothing in it can move the cursor,
 * ring the bell or break the line, and nothing is longer than it needs.
 */
#ifndef PRINTABLE_H_INCLUDED
#define PRINTABLE_H_INCLUDED

#include <cstddef>
#include <string>

/* `text` with control bytes, bytes that are not UTF-8 and the backslash
 * written as escapes (\n, \t, \r, \\, \xNN); printable UTF-8 characters
 * stay as they are. */
std::string escaped(const std::string &text);

/* escaped(text), cut after `most` bytes (at a whole character) with "..."
 * where it is longer. */
std::string escaped_cut(const std::string &text, size_t most);

#endif
