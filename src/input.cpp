// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * input.cpp: the action table, the library's key-state array and the pad.
 * An action counts while a key or pad control bound to it is held, not per
 * press.
 */
#include "input.h"

#include <allegro.h>
#include "desktop/allegro_internals.h"
#include <cctype>
#include <cstring>
#include <strings.h>

#include "desktop/x_events.h"
#include "display.h"
#include "program/ending.h"
#include "global.h"

namespace
{

/* One row of the action table: the action's name and screens, its default
 * sources and the sources bound now. */
struct action_row {
    const char *name;
    int screens;
    std::vector<int> default_keys;
    std::vector<pad_control> default_pad;
    std::vector<int> keys;
    std::vector<pad_control> pad;
};

/* The pad's controls of the common layout. */
constexpr pad_control pad_a{0, 0}, pad_b{1, 0}, pad_back{6, 0}, pad_start{7, 0};
constexpr pad_control stick_left{0, -1}, stick_right{0, 1}, stick_up{1, -1}, stick_down{1, 1};
constexpr pad_control dpad_left{6, -1}, dpad_right{6, 1}, dpad_up{7, -1}, dpad_down{7, 1};

/* The default keys are the game's own. The numeric keypad's arrows and
 * Enter count as the arrow keys and Enter. */
action_row actions[action_count] = {
    {"left", screen_play | screen_menus, {KEY_LEFT, KEY_4_PAD}, {stick_left, dpad_left}, {}, {}},
    {"right",
     screen_play | screen_menus,
     {KEY_RIGHT, KEY_6_PAD},
     {stick_right, dpad_right},
     {},
     {}},
    {"drop", screen_play, {KEY_DOWN, KEY_2_PAD}, {stick_down, dpad_down}, {}, {}},
    {"turn_clockwise", screen_play, {KEY_J}, {pad_a}, {}, {}},
    {"turn_anticlockwise", screen_play, {KEY_K}, {pad_b}, {}, {}},
    {"quit_prompt", screen_play, {KEY_ESC}, {pad_start}, {}, {}},
    {"menu_up", screen_menus, {KEY_UP, KEY_8_PAD}, {stick_up, dpad_up}, {}, {}},
    {"menu_down", screen_menus, {KEY_DOWN, KEY_2_PAD}, {stick_down, dpad_down}, {}, {}},
    {"choose", screen_menus, {KEY_ENTER, KEY_ENTER_PAD}, {pad_a, pad_start}, {}, {}},
    {"back", screen_menus, {KEY_ESC}, {pad_b, pad_back}, {}, {}},
    {"yes", screen_prompt, {KEY_Y}, {pad_a}, {}, {}},
    {"no", screen_prompt, {KEY_N}, {pad_b, pad_start}, {}, {}},
};

bool known_action(int action)
{
    return action >= 0 && action < action_count;
}

/* Nonzero while a pad control bound to the action is held. */
int pad_plays(int action)
{
    for (pad_control c : actions[action].pad)
        if (pad_held(c))
            return 1;
    return 0;
}

/* The name entry's input that the pad's held controls ask for. Deleting
 * wins over moving on, and down over up, as in the menus. */
int pad_name_input()
{
    if (pad_plays(action_quit_prompt))
        return name_confirm;
    if (pad_plays(action_left) || pad_plays(action_turn_anticlockwise))
        return name_delete;
    if (pad_plays(action_right) || pad_plays(action_turn_clockwise))
        return name_move_on;
    if (pad_plays(action_menu_down))
        return name_letter_down;
    if (pad_plays(action_menu_up))
        return name_letter_up;
    return name_pad_other;
}

/* The table starts with every action on its defaults. */
bool bound_at_start = [] {
    reset_action_keys();
    return true;
}();

/* Between two looks at the keyboard a waiting screen sleeps this long, so
 * that a static picture costs next to no processor time; each look first
 * takes in the key events the X server has sent meanwhile. */
constexpr int key_poll_ms = 10;

} // namespace

const char *action_name(int action)
{
    return known_action(action) ? actions[action].name : nullptr;
}

int action_by_name(const std::string &name)
{
    for (int a = 0; a < action_count; a++)
        if (strcasecmp(actions[a].name, name.c_str()) == 0)
            return a;
    return -1;
}

int action_screens(int action)
{
    return known_action(action) ? actions[action].screens : 0;
}

const std::vector<int> &default_action_keys(int action)
{
    static const std::vector<int> none;
    return known_action(action) ? actions[action].default_keys : none;
}

const std::vector<int> &action_keys(int action)
{
    static const std::vector<int> none;
    return known_action(action) ? actions[action].keys : none;
}

void bind_action_keys(int action, const std::vector<int> &keys)
{
    if (known_action(action))
        actions[action].keys = keys;
}

void reset_action_keys()
{
    for (action_row &row : actions) {
        row.keys = row.default_keys;
        row.pad = row.default_pad;
    }
}

const std::vector<pad_control> &default_action_pad(int action)
{
    static const std::vector<pad_control> none;
    return known_action(action) ? actions[action].default_pad : none;
}

const std::vector<pad_control> &action_pad(int action)
{
    static const std::vector<pad_control> none;
    return known_action(action) ? actions[action].pad : none;
}

void bind_action_pad(int action, const std::vector<pad_control> &controls)
{
    if (known_action(action))
        actions[action].pad = controls;
}

std::string pad_control_names(const std::vector<pad_control> &controls)
{
    std::string names;
    for (pad_control c : controls) {
        char name[16];
        pad_control_name(c, name, sizeof name);
        if (!names.empty())
            names += ' ';
        names += name;
    }
    return names;
}

int key_by_name(const std::string &name)
{
    if (name.empty())
        return 0;
    for (int k = 1; k < KEY_MAX; k++) {
        const char *library_name = scancode_to_name(k);
        if (library_name && strcasecmp(library_name, name.c_str()) == 0)
            return k;
    }
    /* The names the library gives its keys where the system names none
     * (ENTER, ESC, PGUP, DEL): those of its manual, which players read. Its
     * placeholders for keys without a name (KEY60) name nothing. */
    for (int k = 1; k < KEY_MAX; k++) {
        const char *common = _keyboard_common_names[k];
        if (strncmp(common, "KEY", 3) == 0 && isdigit(static_cast<unsigned char>(common[3])))
            continue;
        if (strcasecmp(common, name.c_str()) == 0)
            return k;
    }
    return 0;
}

std::string key_names(const std::vector<int> &keys)
{
    std::string names;
    for (int k : keys) {
        if (!names.empty())
            names += ' ';
        const char *library_name = k > 0 && k < KEY_MAX ? scancode_to_name(k) : nullptr;
        names += library_name ? library_name : "?";
    }
    return names;
}

int action_held(int action)
{
    if (!known_action(action))
        return 0;
    for (int k : actions[action].keys)
        if (key[k])
            return 1;
    return pad_plays(action);
}

int key_plays_action(int scancode, int action)
{
    if (!known_action(action))
        return 0;
    for (int k : actions[action].keys)
        if (k == scancode)
            return 1;
    return 0;
}

int wait_for_answer()
{
    /* Keys typed before the prompt, Escape included, do not answer it; nor
     * does the pad's Start that opened it, until let go. */
    clear_keybuf();
    pad_ignore_held();
    take_in_input();
    for (;;) {
        end_if_asked();
        pad_poll();
        if (pad_plays(action_yes) || pad_plays(action_no)) {
            const int answer = pad_plays(action_yes) ? action_yes : action_no;
            pad_ignore_held();
            return answer;
        }
        while (keypressed()) {
            const int scancode = readkey() >> 8;
            if (key_plays_action(scancode, action_yes))
                return action_yes;
            if (key_plays_action(scancode, action_no))
                return action_no;
        }
        wait_for_input(key_poll_ms);
    }
}

int wait_for_name_input(int &typed)
{
    take_in_input();
    const int had_pad = pad_present();
    for (;;) {
        if (keypressed()) {
            typed = readkey();
            return name_key;
        }
        end_if_asked();
        pad_poll();
        if (pad_present() != had_pad)
            return name_pad_came_went;
        if (pad_any_held()) {
            const int input = pad_name_input();
            pad_ignore_held();
            return input;
        }
        wait_for_input(key_poll_ms);
    }
}

void wait_for_back_or_choose(int main_enter_only)
{
    /* A pad button held as the screen comes, A turning the last shape of
     * a game, say, does not pass it. */
    pad_ignore_held();
    take_in_input();
    for (;;) {
        end_if_asked();
        pad_poll();
        if (action_held(action_back) || pad_plays(action_choose))
            break;
        int chosen = 0;
        for (int k : actions[action_choose].keys)
            chosen = chosen || (key[k] && !(main_enter_only && k == KEY_ENTER_PAD));
        if (chosen)
            break;
        wait_for_input(key_poll_ms);
    }
    pad_ignore_held();
}

int held_repeat(int &count, std::atomic<int> &ticks, int delay, int usual_delay, int interval)
{
    int acts = count == 0 ? 1 : 0;
    count++;
    if (count > delay) {
        if (ticks >= interval) {
            ticks = 0;
            acts++;
        }
        if (count > delay + 200 - usual_delay)
            count = delay + 10 - usual_delay;
    }
    return acts;
}

void input_update()
{
    /* A player who leaves the game's window, or whose pad goes, finds the
     * game waiting at the prompt, as after Escape. */
    const int pad_gone = pad_poll();
    if (action_held(action_quit_prompt) || window_left() || pad_gone)
        quit_y_n();

    /* Taken after the prompt too, whatever the answer, so the snapshots
     * show the keys as they are when it has closed. */
    i_leftkey = action_held(action_left);
    i_rightkey = action_held(action_right);
    i_downkey = action_held(action_drop);
    i_clockwise = action_held(action_turn_clockwise);
    i_anticlockwise = action_held(action_turn_anticlockwise);
}
