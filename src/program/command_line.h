// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * command_line.h: the game's options. Reads what the player asked for on
 * the command line: full screen or a window, the way of scaling the
 * picture or a fixed scale, another settings file, the help or the
 * version; a bad line is refused with one line saying what is wrong.
 */
#ifndef COMMAND_LINE_H_INCLUDED
#define COMMAND_LINE_H_INCLUDED

#include <string>

/* How the picture is made the size of the screen or the window: a whole
 * scale where that covers nearly all of it, else filled (automatic); the
 * largest whole scale that fits, black around (whole); the largest
 * rectangle of its shape, sharp (fill). */
enum class scaling_mode { automatic, whole, fill };

/* How the player asked the game to show itself. */
struct display_choice {
    bool fullscreen = true; /* false: a window */
    int scale = 0;          /* a whole scale, 1..max_scale, or 0 for the largest that fits */
    scaling_mode scaling = scaling_mode::automatic; /* where `scale` is 0 */
    bool scaling_given = false; /* --scaling or --scale was on the command line */
};

/* The largest scale --scale takes. */
constexpr int max_scale = 64;

/* What a command line asks for. */
struct command_line {
    enum action { play, help, version, refuse } what = play;
    display_choice display;
    std::string config_file; /* --config: the settings file, or "" for the usual one */
    std::string problem;     /* refuse: the one line saying what is wrong */
};

/* Reads the options; never ends the program or prints. */
command_line parse_command_line(int argc, char **argv);
/* The usage text --help prints. */
const char *usage_text();

#endif
