// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_messages.h: what is wrong with the settings file, said on
 * standard error, one line a problem, in the order of the file's lines,
 * each naming the file and the line. Nothing the file holds reaches the
 * player's terminal as it stands: what it quotes is escaped and cut short
 * (typed), and a file with many problems gets the first few and a count.
 */
#ifndef SETTINGS_MESSAGES_H_INCLUDED
#define SETTINGS_MESSAGES_H_INCLUDED

#include <string>

/* The most problem lines said for one file; the rest are counted. */
constexpr int most_settings_problems = 20;

/* What the file holds (a name, a value, a line), fit to be quoted in a
 * message: control bytes and bytes that are not UTF-8 escaped, cut after
 * 32 bytes with "...". */
std::string typed(const std::string &text);

/* Notes one problem with line `line` (0: the whole file). */
void say_settings_problem(int line, const std::string &what);

/* Says the problems noted so far, by line, for the file `file` (the first
 * most_settings_problems, then one line counting the rest), and forgets
 * them. */
void print_settings_problems(const std::string &file);

#endif
