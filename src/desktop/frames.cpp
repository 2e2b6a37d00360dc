// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * frames.cpp: the frames on their way to the screen, and the record of
 * what the screen shows, against which each frame is compared.
 */
#include "desktop/frames.h"

#include "desktop/allegro_internals.h"

#include "desktop/scaling.h"
#include "global.h"

namespace
{

/* What the screen shows now: the frames given to show_frame and whatever
 * went straight to the screen. */
BITMAP *shown = nullptr;

/* The library leaves what it puts on its window in the connection's
 * output buffer, where it waits for the next request that waits for an
 * answer (the retrace wait makes one a frame): what the game shows is sent
 * to the X server at once instead. */
void send_now()
{
    if (!_xwin.display)
        return;
    XLOCK();
    XFlush(_xwin.display);
    XUNLOCK();
}

} // namespace

int open_frames()
{
    shown = create_bitmap(screen_width, screen_height);
    if (!shown)
        return -1;
    clear_bitmap(shown);
    return 0;
}

void clear_frames()
{
    clear_bitmap(screen);
    if (shown)
        clear_bitmap(shown);
}

void close_frames()
{
    if (shown) {
        destroy_bitmap(shown);
        shown = nullptr;
    }
}

void show_frame(BITMAP *frame)
{
    /* Each band of changed rows is sent as one rectangle from its first to
     * its last changed column. */
    static band bands[most_bands(screen_height)];
    const int n = changed_bands(frame->line, shown->line, screen_width, screen_height, bands);
    for (int i = 0; i < n; i++) {
        const band &b = bands[i];
        blit(frame, screen, b.left, b.top, b.left, b.top, b.width, b.height);
        blit(frame, shown, b.left, b.top, b.left, b.top, b.width, b.height);
    }
    if (n > 0)
        send_now();
}

void blit_to_screen(BITMAP *source, int source_x, int source_y, int x, int y, int width, int height)
{
    blit(source, screen, source_x, source_y, x, y, width, height);
    blit(source, shown, source_x, source_y, x, y, width, height);
    send_now();
}
