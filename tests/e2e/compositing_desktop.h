// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * compositing_desktop.h: mutter, GNOME's compositing window manager on X,
 * run for real around the game, as the desktops in desktops.h are: it
 * shows every window from a copy it takes of it, and draws the screen
 * itself. A component that is missing or does not come up is a failure
 * that names it, never a skipped test.
 */
#ifndef COMPOSITING_DESKTOP_H_INCLUDED
#define COMPOSITING_DESKTOP_H_INCLUDED

#include <string>

#include "../support/temp_dir.h"

namespace e2e
{

class desktop_program;

/* mutter with its X11 backend (`--x11 --replace`), managing and compositing
 * the windows of the X server DISPLAY names, on a D-Bus session bus of its
 * own, with a runtime folder and a home of its own; ready once it has taken
 * the screen as its window manager and its compositor. */
class compositing_window_manager
{
  public:
    compositing_window_manager();
    ~compositing_window_manager();
    compositing_window_manager(const compositing_window_manager &) = delete;
    compositing_window_manager &operator=(const compositing_window_manager &) = delete;
    /* Empty once it manages and composites the windows; otherwise what
     * went wrong. */
    const std::string &problem() const
    {
        return problem_;
    }

  private:
    files::temp_dir dir_{"mutter"};
    desktop_program *program_ = nullptr;
    std::string problem_;
};

} // namespace e2e

#endif
