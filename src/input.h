// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * input.h: the player's controls. Every control of the game is an action
 * (move left, choose, answer yes, ...), and every action has its sources:
 * the keys bound to it, its defaults unless the settings file binds others.
 * The play loop takes a snapshot of its actions once per frame; the menus
 * and screens ask whether an action is held.
 *
 * The table is actions x sources: action_held(a) is nonzero while any
 * source bound to a is held. The sources are keys, and the controls of a
 * gamepad (pad.h): its buttons and the directions of its axes.
 */
#ifndef INPUT_H_INCLUDED
#define INPUT_H_INCLUDED

#include <atomic>
#include <string>
#include <vector>

#include "devices/pad.h"

/* The actions, in the order of the settings file's [keys] section. The
 * numbers are stable: 0 .. action_count - 1. */
enum input_action {
    /* play */
    action_left,
    action_right,
    action_drop,
    action_turn_clockwise,
    action_turn_anticlockwise,
    action_quit_prompt,
    /* the title menu and the screens it opens */
    action_menu_up,
    action_menu_down,
    action_choose,
    action_back,
    /* the quit prompt */
    action_yes,
    action_no,
    action_count
};

/* The screens where actions are read, as bits. A source bound to two
 * actions that share a screen would do both there, so it is refused. */
enum input_screen {
    screen_play = 1,   /* the play loop */
    screen_menus = 2,  /* the title menu, its screens, the game-over wait */
    screen_prompt = 4, /* the quit prompt */
};

/* The action's name in the settings file ("turn_clockwise"), or nullptr
 * for a number outside 0 .. action_count - 1. */
const char *action_name(int action);
/* The action named `name` (any case), or -1. */
int action_by_name(const std::string &name);
/* The screens (input_screen bits) where the action is read. Left and Right
 * also switch an option on the OPTIONS screen, so they are read in the
 * menus too. */
int action_screens(int action);

/* Keys are the library's scancodes (KEY_LEFT, ...), 1 .. KEY_MAX - 1. */
/* The keys that play an action when the settings bind none. */
const std::vector<int> &default_action_keys(int action);
/* The keys bound to the action now. */
const std::vector<int> &action_keys(int action);
/* Binds `keys` to the action, in place of what it had. */
void bind_action_keys(int action, const std::vector<int> &keys);
/* Every action back to its default keys and pad controls. */
void reset_action_keys();

/* The pad controls that play an action when the settings bind none: the
 * common pad layout, as the Linux joystick driver numbers it. The left
 * stick (axes 0, 1) and the D-pad (axes 6, 7) move; A (button 0) turns
 * clockwise, chooses and answers yes; B (1) turns anticlockwise, leaves a
 * screen and answers no; Start (7) opens the quit prompt, chooses and
 * answers no; Back (6) leaves a screen. */
const std::vector<pad_control> &default_action_pad(int action);
/* The pad controls bound to the action now. */
const std::vector<pad_control> &action_pad(int action);
/* Binds `controls` to the action, in place of what it had. */
void bind_action_pad(int action, const std::vector<pad_control> &controls);
/* The names of `controls` (pad_control_name), separated by spaces. */
std::string pad_control_names(const std::vector<pad_control> &controls);

/* The scancode of the key the library names `name` (scancode_to_name, in
 * any case: "Up", "UP", "j", "KP_Enter"), or else the one its manual names
 * so ("ENTER", "ESC", "PGUP"), or 0. Needs the keyboard installed. */
int key_by_name(const std::string &name);
/* The library's names of `keys`, separated by spaces. */
std::string key_names(const std::vector<int> &keys);

/* Nonzero while a source bound to the action is held. The pad counts as
 * at its latest read (pad_poll), which each loop that asks makes once a
 * pass. */
int action_held(int action);
/* Nonzero if `scancode` is one of the keys bound to the action. */
int key_plays_action(int scancode, int action);

/* The repeat of a held control: it acts once as the hold begins, and
 * again, once the hold has lasted more than `delay` passes, each time at
 * least `interval` ticks of its timer `ticks` have passed since the last;
 * `count` counts the passes of the hold. A long hold's count goes back
 * from 200 to 10 (both moved by as much as `delay` is moved from
 * `usual_delay`), so that it neither overflows nor comes back to 0. Called
 * once a pass while the control is held (the caller sets `count` to 0
 * while it is up); returns how often the control acts in this pass, 0 to
 * 2. The sideways keys of play and the menu's pointer both repeat so. */
int held_repeat(int &count, std::atomic<int> &ticks, int delay, int usual_delay, int interval);

/* Reads the pad, then opens the quit prompt if quit_prompt is held (or the
 * window has lost the keyboard, or the pad has gone), then copies the play
 * actions into the key snapshots. */
void input_update();

/* Waits, sleeping between polls, for a key or pad control of yes or no;
 * returns action_yes or action_no. What is held as it starts does not
 * answer: keys typed before, and pad controls until let go. */
int wait_for_answer();

/* What wait_for_name_input saw: a key, or a press of the pad. The pad's
 * controls in the name entry are those of the player's bindings: up and
 * down of the menus change the letter at the cursor, right and
 * turn_clockwise (A) move on, left and turn_anticlockwise (B) delete,
 * quit_prompt (Start) confirms; any other pad control only shows that it
 * was pressed. */
enum name_input {
    name_key,          /* a key, returned as readkey returns it */
    name_letter_up,    /* the next letter at the cursor */
    name_letter_down,  /* the letter before */
    name_move_on,      /* the cursor to the next place */
    name_delete,       /* the last letter goes */
    name_confirm,      /* the name is done */
    name_pad_other,    /* another control of the pad */
    name_pad_came_went /* a pad was plugged in, or went */
};

/* Waits, sleeping between polls, for the name entry's next input: a key,
 * whose readkey value (key code in the bits from 8 up, character in the
 * low 8 bits) goes into `typed`, or a press of the pad that begins
 * during the wait (one press, one input: the control counts as up until
 * let go), or a pad plugged in or gone (pad_poll looks for one). */
int wait_for_name_input(int &typed);

/* Waits, sleeping between polls, until back or choose is held; with
 * main_enter_only, the keypad's Enter does not count, whatever it is bound
 * to. The pad counts only for a press that begins during the wait, and its
 * hold that ended the wait does not act on what follows. */
void wait_for_back_or_choose(int main_enter_only);

#endif
