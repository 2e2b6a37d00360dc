// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_render.cpp: the server's pixmaps and pictures of a filled picture, and
 * the two passes that fill a region of it.
 */
#include "desktop/x_render.h"

#include "desktop/allegro_internals.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include "global.h"
#include "desktop/x_errors.h"

namespace
{

/* The picture as it comes (640 x 480), enlarged by a whole scale on each
 * axis, and the drawing window; None where there is no server fill. */
Pixmap picture_pixmap = None, enlarged_pixmap = None;
Picture picture = None, enlarged = None, window = None;
int scale_x = 1, scale_y = 1;
bool through_shm = false;

/* The server's RENDER can scale with filters and pad the edges: version
 * 0.10 or later. */
bool render_usable()
{
    int event_base, error_base, major = 0, minor = 0;
    if (!XRenderQueryExtension(_xwin.display, &event_base, &error_base))
        return false;
    if (!XRenderQueryVersion(_xwin.display, &major, &minor))
        return false;
    return major > 0 || minor >= 10;
}

/* A transform that scales the picture read by `x` across and `y` down. */
XTransform scaled_by(double x, double y)
{
    XTransform t = {
        {{XDoubleToFixed(x), 0, 0}, {0, XDoubleToFixed(y), 0}, {0, 0, XDoubleToFixed(1)}}};
    return t;
}

} // namespace

bool open_server_fill(int width, int height, bool shm)
{
    close_server_fill();
    if (!render_usable())
        return false;
    XRenderPictFormat *format = XRenderFindVisualFormat(_xwin.display, _xwin.visual);
    if (!format)
        return false;
    scale_x = (width + screen_width - 1) / screen_width;
    scale_y = (height + screen_height - 1) / screen_height;
    through_shm = shm;

    /* Pixmaps of that size may be refused (a server short of memory): the
     * errors are trapped, and the picture is then filled by the game. */
    trap_x_errors(_xwin.display);
    const unsigned depth = static_cast<unsigned>(_xwin.window_depth);
    picture_pixmap = XCreatePixmap(_xwin.display, _xwin.window, screen_width, screen_height, depth);
    enlarged_pixmap =
        XCreatePixmap(_xwin.display, _xwin.window, static_cast<unsigned>(screen_width * scale_x),
                      static_cast<unsigned>(screen_height * scale_y), depth);
    picture = XRenderCreatePicture(_xwin.display, picture_pixmap, format, 0, nullptr);
    XRenderPictureAttributes pad{};
    pad.repeat = RepeatPad;
    enlarged = XRenderCreatePicture(_xwin.display, enlarged_pixmap, format, CPRepeat, &pad);
    window = XRenderCreatePicture(_xwin.display, _xwin.window, format, 0, nullptr);

    /* Each pixel of the picture a scale_x x scale_y block; that reduced
     * to width x height, each screen pixel taking the two blocks around
     * its centre by their nearness. */
    XTransform enlarge = scaled_by(1.0 / scale_x, 1.0 / scale_y);
    XRenderSetPictureTransform(_xwin.display, picture, &enlarge);
    XRenderSetPictureFilter(_xwin.display, picture, FilterNearest, nullptr, 0);
    XTransform reduce = scaled_by(static_cast<double>(screen_width * scale_x) / width,
                                  static_cast<double>(screen_height * scale_y) / height);
    XRenderSetPictureTransform(_xwin.display, enlarged, &reduce);
    XRenderSetPictureFilter(_xwin.display, enlarged, FilterBilinear, nullptr, 0);
    if (untrap_x_errors(_xwin.display).errors) {
        close_server_fill();
        return false;
    }
    return true;
}

void close_server_fill()
{
    if (!_xwin.display)
        return;
    const Picture pictures[] = {window, enlarged, picture};
    for (Picture p : pictures)
        if (p != None)
            XRenderFreePicture(_xwin.display, p);
    const Pixmap pixmaps[] = {enlarged_pixmap, picture_pixmap};
    for (Pixmap p : pixmaps)
        if (p != None)
            XFreePixmap(_xwin.display, p);
    window = enlarged = picture = None;
    enlarged_pixmap = picture_pixmap = None;
}

area put_server_fill(const fill_plan &plan, const area &r)
{
    const span cols = screen_span(plan.columns.data(), plan.width, r.x, r.width);
    const span screen_rows = screen_span(plan.rows.data(), plan.height, r.y, r.height);
    if (window == None || cols.count <= 0 || screen_rows.count <= 0)
        return area{};
    const unsigned w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
    if (through_shm)
        XShmPutImage(_xwin.display, picture_pixmap, _xwin.gc, _xwin.ximage, r.x, r.y, r.x, r.y, w,
                     h, False);
    else
        XPutImage(_xwin.display, picture_pixmap, _xwin.gc, _xwin.ximage, r.x, r.y, r.x, r.y, w, h);
    /* The region enlarged; every other block of the enlarged picture is
     * already as the picture is, so the screen pixels that blend one of
     * them in come out right. */
    XRenderComposite(_xwin.display, PictOpSrc, picture, None, enlarged, r.x * scale_x,
                     r.y * scale_y, 0, 0, r.x * scale_x, r.y * scale_y, w * scale_x, h * scale_y);
    XRenderComposite(_xwin.display, PictOpSrc, enlarged, None, window, cols.first,
                     screen_rows.first, 0, 0, cols.first, screen_rows.first,
                     static_cast<unsigned>(cols.count), static_cast<unsigned>(screen_rows.count));
    return area{cols.first, screen_rows.first, cols.count, screen_rows.count};
}
