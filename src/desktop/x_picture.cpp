/*
 * x_picture.cpp: the enlarged image and the putting of regions of it, and
 * the picture put once more when it has stood still.
 */
#include "desktop/x_picture.h"

#include "desktop/allegro_internals.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "global.h"
#include "desktop/scaling.h"
#include "desktop/x_errors.h"

namespace
{

/* The enlarged picture; none at scale 1, unless the library's own image
 * cannot reach the server. */
XImage *enlarged = nullptr;
XShmSegmentInfo enlarged_shm;
bool enlarged_in_shm = false;
int scale = 1;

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

/* A scale at which the picture needs an image of ours. */
bool needs_own_image(int s)
{
    return s > 1 || always_own_image;
}

/* Puts the region `r` of the picture (inside it) on the drawing window. */
void put_region(const area &r)
{
    const XImage *picture = _xwin.ximage;
    if (!enlarged || !picture) {
        if (library_redrawer)
            library_redrawer(r.x, r.y, r.width, r.height);
        return;
    }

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

    const int ex = r.x * scale, ey = r.y * scale, ew = r.width * scale, eh = r.height * scale;
    if (enlarged_in_shm)
        XShmPutImage(_xwin.display, _xwin.window, _xwin.gc, enlarged, ex, ey, ex, ey, ew, eh,
                     False);
    else
        XPutImage(_xwin.display, _xwin.window, _xwin.gc, enlarged, ex, ey, ex, ey, ew, eh);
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
    scale = 1;
    unsettled = area{};
}

int use_picture_scale(int s)
{
    drop_enlarged();
    scale = 1;
    const XImage *picture = _xwin.ximage;
    if (!needs_own_image(s) || !picture || picture->bits_per_pixel % 8 != 0)
        return scale;
    enlarged_in_shm = _xwin.use_shm && !always_own_image;
    enlarged = enlarged_in_shm ? make_shm_image(screen_width * s, screen_height * s) : nullptr;
    if (!enlarged) {
        enlarged_in_shm = false;
        enlarged = make_plain_image(screen_width * s, screen_height * s);
    }
    if (enlarged && enlarged->bits_per_pixel != picture->bits_per_pixel)
        drop_enlarged();
    if (enlarged)
        scale = s;
    return scale;
}

int picture_scale()
{
    return scale;
}

bool picture_ready_for(int s)
{
    return s == scale && (enlarged || !needs_own_image(s));
}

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
