// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_picture.cpp: the enlarged or filled image and the putting of regions
 * of it; a filled picture is left to the X server where it can (x_render).
 * The picture put once more when it has stood still.
 */
#include "desktop/x_picture.h"

#include "desktop/allegro_internals.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "global.h"
#include "desktop/fill.h"
#include "desktop/scaling.h"
#include "desktop/x_errors.h"
#include "desktop/x_render.h"

namespace
{

/* The picture enlarged or filled, the size of the drawing window; none at
 * scale 1, unless the library's own image cannot reach the server. */
XImage *enlarged = nullptr;
XShmSegmentInfo enlarged_shm;
bool enlarged_in_shm = false;
picture_layout layout = whole_layout(1);

/* The plan of a filled picture; filled by the X server (x_render), or in
 * the enlarged image here. */
fill_plan filling;
bool filled_by_server = false;

/* The library cannot put its own image: every region goes through ours. */
bool always_own_image = false;

void (*library_redrawer)(int, int, int, int) = nullptr;

/* A compositing window manager shows the game's window from a copy it
 * takes of it, and takes a new copy when the X server tells it that the
 * window has changed. The server tells it once for a run of changes, until
 * the manager says it has seen them; mutter (GNOME's, on X) says so on one
 * of its connections to the server only after it has taken the copy on
 * another, so that a change that reaches the server between the two is
 * never told and never shown: the last step of a fade, a whole picture,
 * stayed on the screen one step too dark for as long as nothing else was
 * drawn. So once the picture has stood still for a while, what was put
 * since it last did is put once more: by then the manager has said it has
 * seen everything, and is told of this put, and of the picture as it now
 * is. Once again later, for a manager slow to say so. */
constexpr std::chrono::milliseconds settle_after[] = {std::chrono::milliseconds(100),
                                                      std::chrono::milliseconds(1000)};
constexpr int settle_count = sizeof settle_after / sizeof settle_after[0];
/* What was put since the picture last settled, pixels of the picture;
 * width 0 where nothing was. */
area unsettled;
std::chrono::steady_clock::time_point last_put;
/* Puts of `unsettled` again so far, 0..settle_count. */
int settles_done = 0;

void drop_enlarged()
{
    if (filled_by_server) {
        close_server_fill();
        filled_by_server = false;
    }
    if (!enlarged)
        return;
    if (enlarged_in_shm) {
        XShmDetach(_xwin.display, &enlarged_shm);
        XSync(_xwin.display, False);
        shmdt(enlarged_shm.shmaddr);
        enlarged->data = nullptr;
    }
    XDestroyImage(enlarged);
    enlarged = nullptr;
}

XImage *make_shm_image(int width, int height)
{
    XImage *image = XShmCreateImage(_xwin.display, _xwin.visual, _xwin.window_depth, ZPixmap,
                                    nullptr, &enlarged_shm, width, height);
    if (!image)
        return nullptr;
    enlarged_shm.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (enlarged_shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    void *memory = shmat(enlarged_shm.shmid, nullptr, 0);
    /* Marked for removal at once: it goes when the game and the server
     * have both let go of it, however the game ends. */
    shmctl(enlarged_shm.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void *>(-1)) {
        XDestroyImage(image);
        return nullptr;
    }
    enlarged_shm.shmaddr = image->data = static_cast<char *>(memory);
    enlarged_shm.readOnly = False;
    /* The server may refuse the segment (another machine, another IPC
     * namespace): it says so with an error, which is trapped here, and the
     * picture goes plainly instead. */
    trap_x_errors(_xwin.display);
    const Bool sent = XShmAttach(_xwin.display, &enlarged_shm);
    const x_error_trap caught = untrap_x_errors(_xwin.display);
    if (!sent || caught.errors) {
        if (sent && !caught.errors)
            XShmDetach(_xwin.display, &enlarged_shm);
        shmdt(memory);
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

XImage *make_plain_image(int width, int height)
{
    XImage *image = XCreateImage(_xwin.display, _xwin.visual, _xwin.window_depth, ZPixmap, 0,
                                 nullptr, width, height, 32, 0);
    if (!image)
        return nullptr;
    image->data = static_cast<char *>(
        std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

/* A layout for which the picture needs an image of ours. */
bool needs_own_image(const picture_layout &l)
{
    return l.scale != 1 || always_own_image;
}

/* The server's pixels are four bytes of one 8-bit colour each, which the
 * filling blends byte by byte. */
bool pixels_blend(const XImage *image)
{
    const unsigned long masks[] = {image->red_mask, image->green_mask, image->blue_mask};
    if (image->bits_per_pixel != 32)
        return false;
    for (unsigned long m : masks)
        if (m != 0xffu && m != 0xff00u && m != 0xff0000u && m != 0xff000000u)
            return false;
    return true;
}

/* Makes the region `r` of the picture (cut to it) in the enlarged image,
 * at the whole scale; returns the image's pixels it covers. */
area enlarge_region(const area &r, const XImage *picture)
{
    const int scale = layout.scale;
    const int bytes = picture->bits_per_pixel / 8;
    const size_t row_bytes = static_cast<size_t>(r.width) * scale * bytes;
    for (int row = r.y; row < r.y + r.height; row++) {
        const unsigned char *from = reinterpret_cast<const unsigned char *>(picture->data) +
                                    static_cast<size_t>(row) * picture->bytes_per_line +
                                    static_cast<size_t>(r.x) * bytes;
        unsigned char *to = reinterpret_cast<unsigned char *>(enlarged->data) +
                            static_cast<size_t>(row) * scale * enlarged->bytes_per_line +
                            static_cast<size_t>(r.x) * scale * bytes;
        enlarge_row(from, to, r.width, scale, bytes);
        for (int k = 1; k < scale; k++)
            std::memcpy(to + static_cast<size_t>(k) * enlarged->bytes_per_line, to, row_bytes);
    }
    return area{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

} // namespace

void take_over_picture(bool library_shm_refused)
{
    always_own_image = library_shm_refused;
    library_redrawer = _xwin_window_redrawer;
    _xwin_window_redrawer = put_picture;
}

void give_back_picture()
{
    if (library_redrawer) {
        _xwin_window_redrawer = library_redrawer;
        library_redrawer = nullptr;
    }
    drop_enlarged();
    layout = whole_layout(1);
    filling = fill_plan{};
    unsettled = area{};
}

picture_layout use_picture_layout(const picture_layout &wanted)
{
    drop_enlarged();
    layout = whole_layout(1);
    const XImage *picture = _xwin.ximage;
    if (!needs_own_image(wanted) || !picture || picture->bits_per_pixel % 8 != 0)
        return layout;
    picture_layout l = wanted;
    if (l.scale == 0 && open_server_fill(l.width, l.height, _xwin.use_shm && !always_own_image)) {
        /* The server fills it; the plan says which screen pixels show a
         * region. */
        plan_fill(filling, l.width, l.height);
        filling.across = std::vector<uint32_t>();
        filled_by_server = true;
        layout = l;
        return layout;
    }
    if (l.scale == 0 && !pixels_blend(picture))
        l = whole_layout(largest_scale(l.width, l.height));
    if (!needs_own_image(l))
        return layout;
    enlarged_in_shm = _xwin.use_shm && !always_own_image;
    enlarged = enlarged_in_shm ? make_shm_image(l.width, l.height) : nullptr;
    if (!enlarged) {
        enlarged_in_shm = false;
        enlarged = make_plain_image(l.width, l.height);
    }
    if (enlarged && enlarged->bits_per_pixel != picture->bits_per_pixel)
        drop_enlarged();
    if (!enlarged)
        return layout;
    layout = l;
    if (l.scale == 0)
        plan_fill(filling, l.width, l.height);
    else
        filling = fill_plan{};
    return layout;
}

picture_layout picture_layout_now()
{
    return layout;
}

bool picture_ready_for(const picture_layout &l)
{
    return l == layout && (enlarged || filled_by_server || !needs_own_image(l));
}

namespace
{

/* Puts the region `r` of the picture (inside it) on the drawing window. */
void put_region(const area &r)
{
    const XImage *picture = _xwin.ximage;
    if (filled_by_server && picture) {
        put_server_fill(filling, r);
        return;
    }
    if (!enlarged || !picture) {
        if (library_redrawer)
            library_redrawer(r.x, r.y, r.width, r.height);
        return;
    }
    const area e =
        layout.scale ? enlarge_region(r, picture)
                     : fill_region(filling, reinterpret_cast<const unsigned char *>(picture->data),
                                   static_cast<size_t>(picture->bytes_per_line),
                                   reinterpret_cast<unsigned char *>(enlarged->data),
                                   static_cast<size_t>(enlarged->bytes_per_line), r);
    if (e.width <= 0)
        return;
    if (enlarged_in_shm)
        XShmPutImage(_xwin.display, _xwin.window, _xwin.gc, enlarged, e.x, e.y, e.x, e.y,
                     static_cast<unsigned>(e.width), static_cast<unsigned>(e.height), False);
    else
        XPutImage(_xwin.display, _xwin.window, _xwin.gc, enlarged, e.x, e.y, e.x, e.y,
                  static_cast<unsigned>(e.width), static_cast<unsigned>(e.height));
}

} // namespace

void put_picture(int x, int y, int w, int h)
{
    const area r = clip_to_picture(area{x, y, w, h});
    if (r.width <= 0)
        return;
    unsettled = joined(unsettled, r);
    last_put = std::chrono::steady_clock::now();
    settles_done = 0;
    put_region(r);
}

void settle_picture()
{
    if (unsettled.width <= 0 || settles_done == settle_count ||
        std::chrono::steady_clock::now() - last_put < settle_after[settles_done])
        return;
    put_region(unsettled);
    XFlush(_xwin.display);
    if (++settles_done == settle_count)
        unsettled = area{};
}

area picture_pixels_shown(const area &exposed)
{
    if (layout.scale)
        return picture_pixels_of(exposed, layout.scale);
    const int x0 = std::max(exposed.x, 0), y0 = std::max(exposed.y, 0);
    const int x1 = std::min(exposed.x + exposed.width, layout.width);
    const int y1 = std::min(exposed.y + exposed.height, layout.height);
    if (x1 <= x0 || y1 <= y0 || filling.columns.empty())
        return area{};
    const span across_span = picture_span(filling.columns.data(), x0, x1 - x0);
    const span down_span = picture_span(filling.rows.data(), y0, y1 - y0);
    return area{across_span.first, down_span.first, across_span.count, down_span.count};
}
