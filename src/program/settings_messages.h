/*
 * settings_messages.h: what is wrong with the settings file, said on
 * standard error, one line a problem, in the order of the file's lines,
 * each naming the file and the line.
 */
#ifndef SETTINGS_MESSAGES_H_INCLUDED
#define SETTINGS_MESSAGES_H_INCLUDED

#include <string>

/* Notes one problem with line `line` (0: the whole file). */
void say_settings_problem(int line, const std::string &what);

/* Says the problems noted so far, by line, for the file `file`, and
 * forgets them. */
void print_settings_problems(const std::string &file);

#endif
