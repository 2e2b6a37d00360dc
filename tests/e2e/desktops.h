// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * desktops.h: the desktops a player has, for real, around the game: a
 * window manager on an X server, and Wayland compositors with Xwayland
 * inside an X server. Each runs in a process group of its own and ends
 * with the object that started it. A component that is missing or does not
 * come up is a failure that names it, never a skipped test.
 */
#ifndef DESKTOPS_H_INCLUDED
#define DESKTOPS_H_INCLUDED

#include <functional>
#include <string>
#include <vector>

#include "../support/temp_dir.h"

namespace e2e
{

/* A program started in a process group of its own, its output in a log
 * file; the group is stopped when the object goes. */
class desktop_program
{
  public:
    desktop_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                    const std::string &log_path);
    ~desktop_program();
    desktop_program(const desktop_program &) = delete;
    desktop_program &operator=(const desktop_program &) = delete;
    bool running();
    std::string log() const;

  private:
    int pid_ = -1;
    std::string log_path_;
};

/* openbox, managing the windows of the X server DISPLAY names; `config`,
 * if given, is the text of its rc.xml (its key bindings, say). */
class window_manager
{
  public:
    explicit window_manager(const std::string &config = "");
    ~window_manager();
    /* Empty once it manages windows; otherwise what went wrong. */
    const std::string &problem() const
    {
        return problem_;
    }

  private:
    files::temp_dir dir_{"openbox"};
    desktop_program *program_ = nullptr;
    std::string problem_;
};

/* weston with its X11 backend, one output of width x height in a window on
 * the X server DISPLAY names, and Xwayland for X programs. Keys sent to
 * that X server reach the focused program through weston's own seat. */
class compositor
{
  public:
    compositor(int width, int height);
    ~compositor();
    const std::string &problem() const
    {
        return problem_;
    }
    /* Xwayland's display, ":N", for the game's DISPLAY. */
    const std::string &x_display() const
    {
        return x_display_;
    }

  private:
    files::temp_dir runtime_dir_{"weston"};
    desktop_program *program_ = nullptr;
    std::string problem_;
    std::string x_display_;
};

/* sway, a tiling compositor, with its X11 backend, one output of width x
 * height in a window on the X server DISPLAY names, and Xwayland. sway
 * does not run as root, and its Xwayland takes only its own user's
 * programs: where the tests run as root, sway and the programs started
 * with run_as() run as the user nobody. */
class tiling_compositor
{
  public:
    tiling_compositor(int width, int height);
    ~tiling_compositor();
    const std::string &problem() const
    {
        return problem_;
    }
    /* Xwayland's display, ":N", for the game's DISPLAY. */
    const std::string &x_display() const
    {
        return x_display_;
    }
    /* The command prefix that runs a program as sway's user (empty when
     * the tests do not run as root). */
    std::vector<std::string> run_as() const;
    /* Gives the folder `path` and the files in it to sway's user. */
    void hand_over(const std::string &path) const;
    /* The program `binary`, or a copy of it in a folder of sway's user,
     * who may not reach the folders of the tests. */
    std::string program_for_user(const std::string &binary) const;

  private:
    files::temp_dir runtime_dir_{"sway"};
    desktop_program *program_ = nullptr;
    std::string problem_;
    std::string x_display_;
};

/* The game's window as the X server `display` sees it: its top-level
 * window (by its class, "quadfall"), and the window inside it that shows
 * the picture, in the coordinates of the screen. */
struct game_window {
    bool found = false;
    int frame_x = 0, frame_y = 0; /* the top-level window, inside any frame */
    int frame_width = 0, frame_height = 0;
    int x = 0, y = 0, width = 0, height = 0; /* the picture */
    bool fullscreen = false;                 /* _NET_WM_STATE_FULLSCREEN is set */
    unsigned long id = 0;                    /* the top-level window */
    unsigned long picture_id = 0;            /* the window inside it */
};

/* Looks for the game's window until `ready` holds for it or `timeout_ms`
 * passes; the last look. */
game_window find_game_window(const std::string &display, int timeout_ms,
                             const std::function<bool(const game_window &)> &ready = nullptr);

/* The game's window `w` on the X server `display` has the keyboard focus
 * there: the keys the desktop sends go to it. */
bool has_keyboard_focus(const std::string &display, const game_window &w);

/* Asks the window manager of the current X server to make window `id`
 * the active one, as a taskbar does. */
void activate_window(unsigned long id);

/* Asks the window manager of the current X server to give window `id`
 * (the game's top-level window) this place and size, as a player dragging
 * it would: the request goes through the window manager. */
void move_window(unsigned long id, int x, int y, int width, int height);

/* Puts the pointer of the current X server at (x, y). */
void move_pointer(int x, int y);

/* Points the harness's reading of the picture at the game's window: its
 * place on the screen and its size. */
void view_game_window(const game_window &w);

} // namespace e2e

#endif
