// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * compositing_desktop.cpp: mutter started on the test's X server, and
 * recognised as its window manager and compositor.
 */
#include "compositing_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "desktops.h"
#include "harness.h"

namespace e2e
{

namespace
{

/* The X server of `d` has a window manager (the root's
 * _NET_SUPPORTING_WM_CHECK names a window) and a compositing manager (the
 * selection _NET_WM_CM_S<screen> has an owner). */
bool managed_and_composited(Display *d)
{
    const std::string cm = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    const bool composited = XGetSelectionOwner(d, XInternAtom(d, cm.c_str(), False)) != None;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool managed =
        XGetWindowProperty(d, DefaultRootWindow(d),
                           XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data)
        XFree(data);
    return composited && managed;
}

} // namespace

compositing_window_manager::compositing_window_manager()
{
    /* The X server starts afresh when its last client goes and turns away
     * whoever comes meanwhile: a connection of ours is held from before
     * mutter comes until it is up. */
    Display *held = nullptr;
    wait_until([&] { return (held = XOpenDisplay(nullptr)) != nullptr; }, 10000);
    /* mutter wants a session bus, which dbus-run-session starts for it
     * alone and ends with it; its settings stay in memory, and its
     * runtime folder (mode 0700) and home are this object's. */
    const std::string folder = dir_.path();
    program_ = new desktop_program(
        {"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"},
        {"XDG_RUNTIME_DIR=" + folder, "HOME=" + folder, "GSETTINGS_BACKEND=memory",
         "NO_AT_BRIDGE=1"},
        dir_ / "mutter.log");
    const bool up =
        held &&
        wait_until([&] { return managed_and_composited(held) || !program_->running(); }, 30000);
    if (held)
        XCloseDisplay(held);
    if (!up || !program_->running())
        problem_ = "the window manager mutter (packages mutter, dbus-bin) did not start, or "
                   "did not composite the screen: " +
                   program_->log();
}

compositing_window_manager::~compositing_window_manager()
{
    delete program_;
}

} // namespace e2e
