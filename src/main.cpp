// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * main.cpp: the entry point. Starts the library, runs game cycles until the
 * player chooses EXIT, and ends the run (ending.h).
 */
#include <allegro.h>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>

#include "desktop/screen_mode.h"
#include "program/ending.h"
#include "game.h"
#include "global.h"
#include "program/settings.h"
#include "desktop/x_errors.h"

namespace
{

/* Starts the library, the keyboard and the timer. Without a usable display
 * the library cannot start, and its keyboard and timer set-up would crash;
 * the program says so on one line and ends instead. */
void init()
{
    /* Every cycle frees its screen-sized bitmaps and makes them again. With
     * a fixed threshold they always get mappings of their own, given back to
     * the system when freed; left to adjust itself, the allocator moves
     * them onto the heap after the first cycle, which then stays 300 KiB
     * larger for the rest of the run. */
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    /* Before the library opens its display and starts its threads, which
     * inherit the blocked signals. */
    handle_x_failures();
    take_ending_signals();
    if (allegro_init() != 0) {
        std::printf("Error: Couldn't start the game library (no usable display?)\n");
        std::fflush(stdout);
        std::exit(EXIT_FAILURE);
    }
    keep_signal_dispositions();
    install_keyboard();
    install_timer();
    /* The library ignores the close button of the game's window unless it
     * is given a callback; ours only raises a flag for the loops. */
    LOCK_FUNCTION(close_button_pressed);
    LOCK_VARIABLE(close_button_flag);
    set_close_button_callback(close_button_pressed);
}

/* Game cycles until EXIT, then the way out every started game takes. */
void run_once()
{
    while (exit_flag != 1)
        game_run();
    end_run(EXIT_SUCCESS);
}

} // namespace

int main(int argc, char **argv)
{
    const command_line line = parse_command_line(argc, argv);
    switch (line.what) {
    case command_line::help:
        std::fputs(usage_text(), stdout);
        return 0;
    case command_line::version:
        std::printf("quadfall %s\n", QUADFALL_VERSION);
        return 0;
    case command_line::refuse:
        std::fprintf(stderr, "%s\n", line.problem.c_str());
        return 2;
    case command_line::play:
        break;
    }
    display_wanted = line.display;

    init();
    /* The player's settings, once the keyboard is up: the keys are named
     * as the library names them. */
    load_settings(
        settings_file_path(line.config_file, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
        line.config_file.empty());
    if (!line.display.scaling_given)
        display_wanted.scaling = settings_scaling();
    run_once();
}
END_OF_MAIN()
