// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_bindings.cpp: the keys and pad controls of the settings file,
 * read by name, checked against each other screen by screen, and bound
 * into the game's action table.
 */
#include "program/settings_bindings.h"

#include <allegro.h>

#include <algorithm>
#include <vector>

#include "devices/pad.h"
#include "input.h"
#include "program/settings_lines.h"
#include "program/settings_messages.h"

namespace
{

/* What the file binds, action by action: the sources (keys, or pad
 * controls), and the line that bound them (0: the default). */
template <typename T> struct binding {
    std::vector<T> sources;
    int line = 0;
};
using key_binding = binding<int>;
using pad_binding = binding<pad_control>;

/* One kind of source: its defaults, its names, its word in messages, and
 * how one is read from its name: false, with what is wrong, for a name
 * that names none the game takes. */
template <typename T> struct source_kind {
    const char *what;
    const std::vector<T> &(*defaults)(int action);
    std::string (*names)(const std::vector<T> &sources);
    bool (*read)(const std::string &name, T &source, std::string &problem);
};

bool read_key(const std::string &name, int &k, std::string &problem)
{
    k = key_by_name(name);
    if (k == 0)
        problem = "no key is named '" + typed(name) +
                  "' (keys are named as the library names them: Left, Up, j, space, Return, "
                  "KP_Enter, ...)";
    else if (k == KEY_F11)
        problem = "F11 switches between full screen and the window";
    return problem.empty();
}

bool read_pad_control(const std::string &name, pad_control &c, std::string &problem)
{
    if (pad_control_from_name(name.c_str(), &c))
        return true;
    problem =
        "no pad control is named '" + typed(name) + "' (button0 .. button31, axis0- .. axis14+)";
    return false;
}

const source_kind<int> keys_kind = {"key", default_action_keys, key_names, read_key};
const source_kind<pad_control> pad_kind = {"pad control", default_action_pad, pad_control_names,
                                           read_pad_control};

/* [keys] or [pad] name = value, the value as the library read it. */
template <typename T>
void read_sources_setting(const source_kind<T> &kind, int line, int action,
                          const std::string &value, binding<T> &bound)
{
    const std::string keeps = std::string(action_name(action)) + " keeps its default (" +
                              kind.names(kind.defaults(action)) + ")";
    const std::vector<std::string> names = words(value);
    if (names.empty()) {
        say_settings_problem(line, std::string(action_name(action)) + ": no " + kind.what +
                                       " given; " + keeps);
        return;
    }
    std::vector<T> sources;
    for (const std::string &name : names) {
        T source{};
        std::string problem;
        if (!kind.read(name, source, problem)) {
            say_settings_problem(line,
                                 std::string(action_name(action)) + ": " + problem + "; " + keeps);
            return;
        }
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
    }
    bound.sources = sources;
    bound.line = line;
}

/* The sources the action plays with: the file's, or its default. */
template <typename T>
const std::vector<T> &sources_of(const source_kind<T> &kind, const binding<T> bindings[],
                                 int action)
{
    return bindings[action].line ? bindings[action].sources : kind.defaults(action);
}

/* A source shared by two actions read on one screen: true, with the first
 * such source of the pair in `shared`. */
template <typename T>
bool shared_source(const source_kind<T> &kind, const binding<T> bindings[], int a, int b, T &shared)
{
    if ((action_screens(a) & action_screens(b)) == 0)
        return false;
    for (const T &sa : sources_of(kind, bindings, a))
        for (const T &sb : sources_of(kind, bindings, b))
            if (sa == sb) {
                shared = sa;
                return true;
            }
    return false;
}

template <typename T> std::string bound_where(const binding<T> bindings[], int action)
{
    return bindings[action].line ? "line " + std::to_string(bindings[action].line) : "its default";
}

/* Refuses every source bound to two actions of one screen: both actions go
 * back to their defaults, which never share a source. Each refusal may
 * bring a default into a new clash, so the search starts again until none
 * is left; it ends, as each round takes one binding of the file away. */
template <typename T> void refuse_clashes(const source_kind<T> &kind, binding<T> bindings[])
{
    for (;;) {
        int a = 0, b = 0;
        T k{};
        bool found = false;
        for (int i = 0; i < action_count && !found; i++)
            for (int j = i + 1; j < action_count && !found; j++)
                if ((found = shared_source(kind, bindings, i, j, k))) {
                    a = i;
                    b = j;
                }
        if (!found)
            return;
        const int line = std::max(bindings[a].line, bindings[b].line);
        say_settings_problem(
            line, std::string(kind.what) + " " + kind.names({k}) + " is bound to both " +
                      action_name(a) + " (" + bound_where(bindings, a) + ") and " + action_name(b) +
                      " (" + bound_where(bindings, b) +
                      "), read on the same screen; both keep their defaults (" +
                      kind.names(kind.defaults(a)) + "; " + kind.names(kind.defaults(b)) + ")");
        bindings[a] = binding<T>();
        bindings[b] = binding<T>();
    }
}

key_binding key_bindings[action_count];
pad_binding pad_bindings[action_count];

} // namespace

void begin_bindings()
{
    for (int a = 0; a < action_count; a++) {
        key_bindings[a] = key_binding();
        pad_bindings[a] = pad_binding();
    }
}

void read_key_binding(int line, int action, const std::string &value)
{
    read_sources_setting(keys_kind, line, action, value, key_bindings[action]);
}

void read_pad_binding(int line, int action, const std::string &value)
{
    read_sources_setting(pad_kind, line, action, value, pad_bindings[action]);
}

void apply_bindings()
{
    refuse_clashes(keys_kind, key_bindings);
    refuse_clashes(pad_kind, pad_bindings);
    for (int a = 0; a < action_count; a++) {
        bind_action_keys(a, sources_of(keys_kind, key_bindings, a));
        bind_action_pad(a, sources_of(pad_kind, pad_bindings, a));
    }
}
