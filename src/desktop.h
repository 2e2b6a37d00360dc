/*
 * desktop.h: how the game's frames reach the player's desktop. The game
 * composes 640 x 480 frames of 256 colours; this module opens the library's
 * windowed screen of that size inside a window the desktop's window manager
 * manages, full screen or not, enlarges the picture by a whole number on
 * its way to the window, and sends only what changed since the frame last
 * shown. F11 switches between full screen and the window; leaving the
 * game's window is reported to the play loop.
 */
#ifndef DESKTOP_H_INCLUDED
#define DESKTOP_H_INCLUDED

#include <string>

struct BITMAP;

/* How the player asked the game to show itself. */
struct display_choice {
    bool fullscreen = true; /* false: a window */
    int scale = 0;          /* a whole scale, or 0 for the largest that fits */
};

/* What a command line asks for. */
struct command_line {
    enum action { play, help, version, refuse } what = play;
    display_choice display;
    std::string config_file; /* --config: the settings file, or "" for the usual one */
    std::string problem; /* refuse: the one line saying what is wrong */
};

/* Reads the options; never ends the program or prints. */
command_line parse_command_line(int argc, char **argv);
/* The usage text --help prints. */
const char *usage_text();

/* The choice set_screen_mode follows; set by main before the first cycle. */
extern display_choice display_wanted;

/* Opens the game's screen: 640 x 480 in 256 colours. The first call sets
 * the graphics mode and places the window; later calls leave it as it is
 * and clear it as a new mode would (black, the library's default palette).
 * Returns 0, or -1 with allegro_error set. A --scale that does not fit the
 * screen ends the program with status 2 before anything is shown. */
int set_screen_mode();

/* Shows `frame` (screen-sized): only its rows and columns that differ from
 * the frame last shown are sent to the screen. */
void show_frame(BITMAP *frame);
/* Blits straight to the screen, keeping the record of what it shows. */
void blit_to_screen(BITMAP *source, int source_x, int source_y, int x, int y, int width,
                    int height);

/* True once, after the game's window has lost the keyboard focus to another
 * window; the flag is then cleared. */
bool window_left();

#endif
