// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * reference.cpp: the least a program on the game library can do per frame,
 * for the benchmark to measure the game against. It starts the library as
 * the game does (keyboard and timer), sets the game's mode, 640 x 480 at
 * the default depth of 8 bits, and then, each frame, waits for the
 * vertical retrace and blits one whole 640 x 480 memory bitmap to the
 * screen, until Escape is held.
 *
 *   reference [still] [period-ms ...]
 *
 * With `still` it shows one such frame and then only waits for Escape the
 * way the game's still screens wait for a key, looking at the keyboard
 * every 10 ms: what a screen that does nothing costs on this library.
 * Each period given installs one more timer callback that only counts,
 * every that many milliseconds, as the game's timers do: the library's
 * timer thread then wakes as often as it does for the game, which also
 * sets how closely its emulated retrace follows 70 Hz.
 */
#include <allegro.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr int max_timers = 5;
std::atomic<int> ticks[max_timers];

void tick_0()
{
    ticks[0]++;
}
END_OF_FUNCTION(tick_0)
void tick_1()
{
    ticks[1]++;
}
END_OF_FUNCTION(tick_1)
void tick_2()
{
    ticks[2]++;
}
END_OF_FUNCTION(tick_2)
void tick_3()
{
    ticks[3]++;
}
END_OF_FUNCTION(tick_3)
void tick_4()
{
    ticks[4]++;
}
END_OF_FUNCTION(tick_4)

void (*const tick_callbacks[max_timers])() = {tick_0, tick_1, tick_2, tick_3, tick_4};

} // namespace

int main(int argc, char **argv)
{
    bool still = false;
    int periods[max_timers];
    int timer_count = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "still") == 0) {
            still = true;
        } else if (timer_count < max_timers && std::atoi(argv[i]) > 0) {
            periods[timer_count++] = std::atoi(argv[i]);
        } else {
            std::fprintf(stderr, "usage: reference [still] [period-ms ...] (at most %d)\n",
                         max_timers);
            return 2;
        }
    }

    if (allegro_init() != 0)
        return 1;
    install_keyboard();
    install_timer();
    for (int i = 0; i < timer_count; i++) {
        LOCK_FUNCTION(tick_callbacks[i]);
        LOCK_VARIABLE(ticks[i]);
        install_int(tick_callbacks[i], periods[i]);
    }
    if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) < 0) {
        std::printf("reference: cannot set 640 x 480: %s\n", allegro_error);
        return 1;
    }
    BITMAP *frame = create_bitmap(640, 480);
    /* A picture that is not all one colour: a pattern of the palette. */
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            putpixel(frame, x, y, (x / 16 + y / 16) & 255);
    set_palette(default_palette);

    if (still) {
        blit(frame, screen, 0, 0, 0, 0, 640, 480);
        while (!key[KEY_ESC])
            rest(10);
    } else {
        while (!key[KEY_ESC]) {
            vsync();
            blit(frame, screen, 0, 0, 0, 0, 640, 480);
        }
    }
    destroy_bitmap(frame);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
