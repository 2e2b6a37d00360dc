// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_lines.h: the lines of a settings file as the game reads them:
 * "[section]" lines, "name = value" lines, comments from a '#' at the start
 * of a line or after a value ("left = a   # mine"), blank lines, and lines
 * that are none of these.
 */
#ifndef SETTINGS_LINES_H_INCLUDED
#define SETTINGS_LINES_H_INCLUDED

#include <string>
#include <vector>

/* One line of the file, as read here. */
struct line_form {
    enum kind { blank, comment, section, setting, malformed } what = blank;
    std::string header; /* section: its name */
    std::string name;   /* setting: its name */
    std::string value;  /* setting: its value, as written, without a comment */
    std::string remark; /* setting: a comment after the value, with the spaces
                            before it ("   # mine"), or "" */
};

/* What a line is. A section's name is what stands between its brackets,
 * with nothing after them; a setting's name is one word before its '='. */
line_form read_line(const std::string &raw);

/* `s` without the spaces, tabs and line ends around it. */
std::string trim(const std::string &s);

/* Names and sections match in any case, as the library matches them. */
bool same_name(const std::string &a, const std::string &b);

/* The lines of `text`, each without its '\n' (a '\r' before it stays). */
std::vector<std::string> split_lines(const std::string &text);

/* The words of `s`, split at spaces and tabs. */
std::vector<std::string> words(const std::string &s);

#endif
