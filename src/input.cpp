/*
 * input.cpp: the action table and the library's key-state array. An action
 * counts while a key bound to it is held, not per press.
 */
#include "input.h"

#include <allegro.h>
#include <strings.h>

#include "desktop.h"
#include "display.h"
#include "ending.h"
#include "global.h"

namespace {

/* One row of the action table: the action's name and screens, its default
 * sources and the sources bound now. */
struct action_row {
    const char *name;
    int screens;
    std::vector<int> default_keys;
    std::vector<int> keys;
};

/* The defaults are the game's own keys. The numeric keypad's arrows and
 * Enter count as the arrow keys and Enter. */
action_row actions[action_count] = {
    {"left", screen_play | screen_menus, {KEY_LEFT, KEY_4_PAD}, {}},
    {"right", screen_play | screen_menus, {KEY_RIGHT, KEY_6_PAD}, {}},
    {"drop", screen_play, {KEY_DOWN, KEY_2_PAD}, {}},
    {"turn_clockwise", screen_play, {KEY_J}, {}},
    {"turn_anticlockwise", screen_play, {KEY_K}, {}},
    {"quit_prompt", screen_play, {KEY_ESC}, {}},
    {"menu_up", screen_menus, {KEY_UP, KEY_8_PAD}, {}},
    {"menu_down", screen_menus, {KEY_DOWN, KEY_2_PAD}, {}},
    {"choose", screen_menus, {KEY_ENTER, KEY_ENTER_PAD}, {}},
    {"back", screen_menus, {KEY_ESC}, {}},
    {"yes", screen_prompt, {KEY_Y}, {}},
    {"no", screen_prompt, {KEY_N}, {}},
};

bool known_action(int action)
{
    return action >= 0 && action < action_count;
}

/* The table starts with every action on its defaults. */
bool bound_at_start = [] {
    reset_action_keys();
    return true;
}();

/* Between two looks at the keyboard a waiting screen sleeps this long, so
 * that a static picture costs next to no processor time; the library's
 * keyboard thread fills the key array and buffer meanwhile. */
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
    for (action_row &row : actions)
        row.keys = row.default_keys;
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
    return 0;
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

int wait_for_key()
{
    while (!keypressed()) {
        end_if_asked();
        rest(key_poll_ms);
    }
    return readkey();
}

void wait_for_back_or_choose(int main_enter_only)
{
    for (;;) {
        end_if_asked();
        if (action_held(action_back))
            return;
        for (int k : actions[action_choose].keys)
            if (key[k] && !(main_enter_only && k == KEY_ENTER_PAD))
                return;
        rest(key_poll_ms);
    }
}

void input_update()
{
    /* A player who leaves the game's window finds it waiting at the
     * prompt, as after Escape. */
    if (action_held(action_quit_prompt) || window_left())
        quit_y_n();

    /* Taken after the prompt too, whatever the answer, so the snapshots
     * show the keys as they are when it has closed. */
    i_leftkey = action_held(action_left);
    i_rightkey = action_held(action_right);
    i_downkey = action_held(action_drop);
    i_clockwise = action_held(action_turn_clockwise);
    i_anticlockwise = action_held(action_turn_anticlockwise);
}
