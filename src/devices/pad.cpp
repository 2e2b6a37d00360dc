// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad.cpp: the gamepad. The library's Linux joystick driver reads the pad;
 * this module decides when to start it, turns its sticks and buttons into
 * held and pressed controls, and notices a pad that goes.
 *
 * The driver itself never reports a pad that goes: a failed read leaves
 * its last state standing, a direction held for ever. So the module keeps
 * a descriptor of its own on the same device, opened without blocking, and
 * reads it dry at each poll; a read that fails with anything but "nothing
 * yet" means the pad is gone.
 *
 * While no pad is in use, the polls look for one twice a second, so that a
 * pad plugged in at any screen plays within a second.
 */
#include "devices/pad.h"

#include <allegro.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

constexpr int button_count = pad_max_button + 1;
constexpr int axis_count = pad_max_axis + 1;

/* An axis counts as held beyond half way; the library gives -128..128. */
constexpr int dead_zone = 64;

/* Where the library's driver looks for the first pad when no device is
 * named, in its order. */
const char *const default_devices[] = {"/dev/input/js0", "/dev/js0"};

int in_use = 0;
int own_fd = -1; /* our descriptor on the pad's device, -1 when none */

/* While no pad is in use, a poll looks for one when this long has passed
 * since the last look: one failed open, where there is none. */
constexpr std::chrono::milliseconds look_interval{500};
std::chrono::steady_clock::time_point last_look;

/* Where the driver keeps each Linux axis: stick and axis within it, or -1. */
int axis_stick[axis_count];
int axis_index[axis_count];

/* Held states at the latest read. Axes by direction: [axis][0] negative,
 * [axis][1] positive. */
int button_now[button_count];
int axis_now[axis_count][2];
/* Held when pad_ignore_held was called and not let go since. */
int button_ignored[button_count];
int axis_ignored[axis_count][2];

/* The device the library's driver opens as the first pad: the one its
 * joystick_device_0 setting names (or joystick_device), else the first of
 * the usual places that opens. Opens it for this module without blocking
 * and returns the descriptor, or -1. */
int open_pad_device()
{
    const char *named = get_config_string("joystick", "joystick_device_0", nullptr);
    if (!named)
        named = get_config_string("joystick", "joystick_device", nullptr);
    if (named)
        return open(named, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    for (const char *path : default_devices) {
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

/* Reads our descriptor dry. Returns 0 while the pad is there. */
int read_own_device()
{
    js_event events[32];
    for (;;) {
        ssize_t n = read(own_fd, events, sizeof events);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return -1;
    }
}

/* The driver gives its sticks the Linux axes in order, two or one each. */
void map_axes()
{
    for (int i = 0; i < axis_count; i++)
        axis_stick[i] = axis_index[i] = -1;
    int n = 0;
    for (int s = 0; s < joy[0].num_sticks && s < MAX_JOYSTICK_STICKS; s++)
        for (int a = 0; a < joy[0].stick[s].num_axis && a < MAX_JOYSTICK_AXIS; a++, n++)
            if (n < axis_count) {
                axis_stick[n] = s;
                axis_index[n] = a;
            }
}

void clear_states()
{
    std::memset(button_now, 0, sizeof button_now);
    std::memset(axis_now, 0, sizeof axis_now);
    std::memset(button_ignored, 0, sizeof button_ignored);
    std::memset(axis_ignored, 0, sizeof axis_ignored);
}

/* Copies the driver's state into the held states, as the player means
 * them: an ignored control counts as up until it has been let go. */
void take_states()
{
    for (int b = 0; b < button_count; b++) {
        int held = b < joy[0].num_buttons && joy[0].button[b].b;
        if (!held)
            button_ignored[b] = 0;
        button_now[b] = held && !button_ignored[b];
    }
    for (int a = 0; a < axis_count; a++) {
        int pos = axis_stick[a] < 0 ? 0 : joy[0].stick[axis_stick[a]].axis[axis_index[a]].pos;
        int held[2] = {pos <= -dead_zone, pos >= dead_zone};
        for (int d = 0; d < 2; d++) {
            if (!held[d])
                axis_ignored[a][d] = 0;
            axis_now[a][d] = held[d] && !axis_ignored[a][d];
        }
    }
}

void drop_pad()
{
    remove_joystick();
    if (own_fd >= 0)
        close(own_fd);
    own_fd = -1;
    in_use = 0;
    clear_states();
}

int valid(pad_control c)
{
    if (c.direction == 0)
        return c.number >= 0 && c.number <= pad_max_button;
    return (c.direction == -1 || c.direction == 1) && c.number >= 0 && c.number <= pad_max_axis;
}

/* Reads a whole decimal number of at most two digits; -1 otherwise. */
int small_number(const char *s, const char **end)
{
    if (s[0] < '0' || s[0] > '9')
        return -1;
    int n = s[0] - '0';
    int i = 1;
    if (s[1] >= '0' && s[1] <= '9') {
        n = n * 10 + (s[1] - '0');
        i = 2;
    }
    *end = s + i;
    return n;
}

/* pad_install, at most once every look_interval (it notes each look). */
void look_for_pad()
{
    if (std::chrono::steady_clock::now() - last_look >= look_interval)
        pad_install();
}

} // namespace

int pad_install()
{
    if (in_use)
        return 1;
    last_look = std::chrono::steady_clock::now();
    own_fd = open_pad_device();
    if (own_fd < 0)
        return 0;
    /* With a device that opens, the driver is started; it finds what it
     * finds. */
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0 || num_joysticks < 1) {
        drop_pad();
        return 0;
    }
    in_use = 1;
    clear_states();
    map_axes();
    /* What is held as the pad arrives does not act until let go. */
    poll_joystick();
    take_states();
    pad_ignore_held();
    return 1;
}

int pad_poll()
{
    if (!in_use) {
        look_for_pad();
        return 0;
    }
    if (read_own_device() != 0) {
        drop_pad();
        return 1;
    }
    poll_joystick();
    take_states();
    return 0;
}

void pad_remove()
{
    if (in_use)
        drop_pad();
}

int pad_present()
{
    return in_use;
}

int pad_held(pad_control c)
{
    if (!in_use || !valid(c))
        return 0;
    if (c.direction == 0)
        return button_now[c.number];
    return axis_now[c.number][c.direction > 0];
}

int pad_any_held()
{
    if (!in_use)
        return 0;
    for (int held : button_now)
        if (held)
            return 1;
    for (const auto &directions : axis_now)
        if (directions[0] || directions[1])
            return 1;
    return 0;
}

void pad_ignore_held()
{
    if (!in_use)
        return;
    for (int b = 0; b < button_count; b++)
        if (b < joy[0].num_buttons && joy[0].button[b].b)
            button_ignored[b] = 1;
    for (int a = 0; a < axis_count; a++) {
        if (axis_stick[a] < 0)
            continue;
        int pos = joy[0].stick[axis_stick[a]].axis[axis_index[a]].pos;
        axis_ignored[a][0] = axis_ignored[a][0] || pos <= -dead_zone;
        axis_ignored[a][1] = axis_ignored[a][1] || pos >= dead_zone;
    }
    std::memset(button_now, 0, sizeof button_now);
    std::memset(axis_now, 0, sizeof axis_now);
}

int pad_control_from_name(const char *name, pad_control *c)
{
    const char *end = nullptr;
    pad_control found{};
    if (strncasecmp(name, "button", 6) == 0) {
        found.number = small_number(name + 6, &end);
        found.direction = 0;
    } else if (strncasecmp(name, "axis", 4) == 0) {
        found.number = small_number(name + 4, &end);
        if (found.number >= 0) {
            if (*end == '-')
                found.direction = -1;
            else if (*end == '+')
                found.direction = 1;
            else
                return 0;
            end++;
        }
    } else {
        return 0;
    }
    if (found.number < 0 || *end != '\0' || !valid(found))
        return 0;
    *c = found;
    return 1;
}

void pad_control_name(pad_control c, char *out, int size)
{
    if (size <= 0)
        return;
    if (c.direction == 0)
        std::snprintf(out, static_cast<size_t>(size), "button%d", c.number);
    else
        std::snprintf(out, static_cast<size_t>(size), "axis%d%c", c.number,
                      c.direction < 0 ? '-' : '+');
}
