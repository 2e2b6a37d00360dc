// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad.h: the gamepad, read through the library's Linux joystick driver.
 * The first pad the driver finds (/dev/input/js0, or the device the
 * library's joystick_device_0 setting names) plays beside the keyboard.
 * Controls are named in the numbers the Linux joystick driver gives: a
 * button, or one direction of an axis.
 */
#ifndef PAD_H_INCLUDED
#define PAD_H_INCLUDED

/* One control of the pad. */
struct pad_control {
    int number;    /* button 0..31, or axis 0..14 */
    int direction; /* 0 for a button; -1 or +1 for that direction of an axis */
    bool operator==(const pad_control &o) const
    {
        return number == o.number && direction == o.direction;
    }
};

/* Largest button and axis numbers a control may name: the most the
 * library's driver reads. */
constexpr int pad_max_button = 31;
constexpr int pad_max_axis = 14;

/* Starts the library's joystick driver when no pad is in use and a pad
 * device can be opened; otherwise does nothing, so a machine without a pad
 * pays one failed open. Returns 1 while a pad is in use. */
int pad_install();

/* Reads the pad, once per pass of a loop that looks at it. Returns 1 if
 * the pad went at this read (its reads fail or its device is gone): from
 * then on no control of it is held, until it is found again. While no pad
 * is in use, looks for one (pad_install) at most every 500 ms, and returns
 * 0: a pad plugged in at any screen plays from the next poll after that. */
int pad_poll();

/* Stops the joystick driver and lets the pad's device go. */
void pad_remove();

/* 1 while a pad is in use. */
int pad_present();

/* Nonzero while the control is held: an axis beyond its dead zone, half
 * way, in the control's direction. */
int pad_held(pad_control c);

/* Nonzero while any control of the pad is held (one ignored counts as up). */
int pad_any_held();

/* Controls held now count as up until they are let go: the pad's hold on
 * a screen that has closed does not act on the next one. */
void pad_ignore_held();

/* Reads a control's name: "button0".."button31", "axis0-".."axis14+".
 * Returns 0 if `name` is no control. */
int pad_control_from_name(const char *name, pad_control *c);

/* Writes a control's name into `out` (at most `size` bytes, terminated). */
void pad_control_name(pad_control c, char *out, int size);

#endif
