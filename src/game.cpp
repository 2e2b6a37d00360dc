// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * game.cpp: one game cycle, in a fixed order: the pool and the first shape,
 * the display, the per-game values, the title menu, and then the play loop
 * until the game ends.
 */
#include "game.h"

#include <allegro.h>

#include "display.h"
#include "program/ending.h"
#include "global.h"
#include "input.h"
#include "objects.h"
#include "devices/pad.h"
#include "shape.h"

void game_run()
{
    /* A request that came as the last cycle ended (a name just saved, say)
     * is taken before the title fades in. */
    end_if_asked();

    /* A pad plugged in, or back, since the last cycle joins here. */
    pad_install();

    /* The first shape and the preview are chosen before the menu shows. */
    objects_init();
    display_init();

    start_game_flag = 0;
    game_end_flag = 0;
    level = 0;
    lines = 0;
    score = 0;
    fall_speed = 300;

    title_screen_display_init();
    while (start_game_flag != 1) {
        end_if_asked();
        title_screen_main_menu();
    }

    /* A request that came during START's fade-out is taken before the
     * play screen fades in. */
    end_if_asked();

    /* EXIT raises game_end_flag too: no play screen, no game. */
    if (game_end_flag != 1)
        game_area_display_init();

    /* The flag is tested between passes only, so the pass that ends the
     * game is completed and its frame drawn. Each pass begins with the wait
     * for the retrace, so the keys it reads are those of the moment its
     * frame is drawn, not of a frame earlier. */
    while (game_end_flag == 0) {
        end_if_asked();
        wait_for_frame();
        input_update();
        objects_update();
        display_update();
    }
    /* A game left at the quit prompt stops its timers too, as a game over
     * does: the pass that ended it has set them going again. */
    remove_game_timers();
}

void game_shutdown()
{
    display_shutdown();
    pad_remove();
}

void close_button_pressed()
{
    close_button_flag = 1;
}
END_OF_FUNCTION(close_button_pressed)
