/*
 * input.h: the player's controls. Every control of the game is an action
 * (move left, choose, answer yes, ...), and every action has its sources:
 * the keys bound to it, its defaults unless the settings file binds others.
 * The play loop takes a snapshot of its actions once per frame; the menus
 * and screens ask whether an action is held.
 *
 * The table is actions x sources: action_held(a) is nonzero while any
 * source bound to a is held. Keys are the sources today; another kind of
 * source (a gamepad's buttons and axes) joins by adding its own column to
 * the table in input.cpp and its own test to action_held, with the same
 * action numbers, names and screens.
 */
#ifndef INPUT_H_INCLUDED
#define INPUT_H_INCLUDED

#include <string>
#include <vector>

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
/* Every action back to its default keys. */
void reset_action_keys();

/* The scancode of the key the library names `name` (scancode_to_name, in
 * any case: "Up", "UP", "j", "KP_Enter"), or 0. Needs the keyboard
 * installed. */
int key_by_name(const std::string &name);
/* The library's names of `keys`, separated by spaces. */
std::string key_names(const std::vector<int> &keys);

/* Nonzero while a source bound to the action is held. */
int action_held(int action);
/* Nonzero if `scancode` is one of the keys bound to the action. */
int key_plays_action(int scancode, int action);

/* Opens the quit prompt if quit_prompt is held (or the window has lost the
 * keyboard), then copies the play actions into the key snapshots. */
void input_update();

/* Waits for one key press and returns it as readkey does: key code in the
 * bits from 8 up, character in the low 8 bits. Sleeps between polls. */
int wait_for_key();

/* Waits, sleeping between polls, until back or choose is held; with
 * main_enter_only, the keypad's Enter does not count, whatever it is bound
 * to. */
void wait_for_back_or_choose(int main_enter_only);

#endif
