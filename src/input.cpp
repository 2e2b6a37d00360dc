/*
 * input.cpp: reads the library's key-state array. A key counts while it is
 * held, not per press.
 */
#include "input.h"

#include <allegro.h>

#include "desktop.h"
#include "display.h"
#include "game.h"
#include "global.h"

int up_held()
{
    return key[KEY_UP] || key[KEY_8_PAD];
}

int down_held()
{
    return key[KEY_DOWN] || key[KEY_2_PAD];
}

int left_held()
{
    return key[KEY_LEFT] || key[KEY_4_PAD];
}

int right_held()
{
    return key[KEY_RIGHT] || key[KEY_6_PAD];
}

int enter_held()
{
    return key[KEY_ENTER] || key[KEY_ENTER_PAD];
}

int escape_held()
{
    return key[KEY_ESC];
}

namespace {

/* Between two looks at the keyboard a waiting screen sleeps this long, so
 * that a static picture costs next to no processor time; the library's
 * input thread, handling the X server's key events, fills the key array
 * and buffer meanwhile. */
constexpr int key_poll_ms = 10;

} // namespace

int wait_for_key()
{
    while (!keypressed()) {
        end_if_window_closed();
        rest(key_poll_ms);
    }
    return readkey();
}

void wait_for_escape_or_enter(int main_enter_only)
{
    for (;;) {
        end_if_window_closed();
        if (escape_held() || key[KEY_ENTER])
            return;
        if (!main_enter_only && key[KEY_ENTER_PAD])
            return;
        rest(key_poll_ms);
    }
}

void input_update()
{
    /* A player who leaves the game's window finds it waiting at the
     * prompt, as after Escape. */
    if (escape_held() || window_left())
        quit_y_n();

    /* Taken after the prompt too, whatever the answer, so the snapshots
     * show the keys as they are when it has closed. */
    i_leftkey = left_held();
    i_rightkey = right_held();
    i_downkey = down_held();
    i_clockwise = key[KEY_J];
    i_anticlockwise = key[KEY_K];
}
