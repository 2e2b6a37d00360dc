// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad_device.h: a gamepad for the tests, with no hardware: the program
 * pad_device_server (tests/support) serves a device file that speaks the
 * Linux joystick API through FUSE, and the tests press its buttons, move
 * its axes and unplug it through the control file beside it. The game
 * finds it through the library's own joystick driver, by the library's
 * joystick_device_0 setting in the allegro.cfg of the HOME given here.
 */
#ifndef PAD_DEVICE_H_INCLUDED
#define PAD_DEVICE_H_INCLUDED

#include <string>

#include "temp_dir.h"

namespace e2e
{

/* Button and axis numbers of the common pad layout, as the Linux joystick
 * driver gives them. */
enum pad_button { pad_a = 0, pad_b = 1, pad_back = 6, pad_start = 7 };
enum pad_axis { pad_stick_x = 0, pad_stick_y = 1, pad_dpad_x = 6, pad_dpad_y = 7 };
constexpr int pad_axis_max = 32767;

class pad_device
{
  public:
    /* Mounts a pad of `axes` axes and `buttons` buttons in a fresh folder
     * and waits (bounded) for its files. problem() says why not, naming
     * /dev/fuse where it is missing. */
    explicit pad_device(int axes = 8, int buttons = 11);
    ~pad_device();
    pad_device(const pad_device &) = delete;
    pad_device &operator=(const pad_device &) = delete;

    /* Empty while the pad is served. */
    const std::string &problem() const
    {
        return problem_;
    }
    /* The device file. */
    std::string path() const;
    /* A HOME whose allegro.cfg names the device as joystick 0; `extra` is
     * added to that file as it is. */
    std::string home(const std::string &extra = "");

    /* One command of the control file: "button N V", "axis N V",
     * "unplug", "plug". False if the server refused it. */
    bool send(const std::string &command);
    bool button(int number, bool down);
    bool axis(int number, int value);
    /* Down for `hold_ms`, then up. */
    bool tap(int number, int hold_ms = 80);
    bool unplug();
    /* The pad comes back, as a new device at the same place. */
    bool plug();

  private:
    files::temp_dir mount_{"pad"};
    files::temp_dir home_{"pad-home"};
    std::string problem_;
    int pid_ = -1;
};

} // namespace e2e

#endif
