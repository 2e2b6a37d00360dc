// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings.cpp: reads the player's settings file, checks it line by line
 * and applies it: the keys and pad controls (settings_bindings), the
 * repeat of held keys, the OPTIONS screen's choices at start, the way of
 * scaling the picture; and tells settings_options where the choices are
 * to be written back.
 *
 * The file's form is the library's: "[section]" lines, "name = value"
 * lines, comments from a '#' at the start of a line, and, as players write
 * them, after a value. Names and sections are matched in any case, as the
 * library matches them; where a name is set twice the first counts, as in
 * the library, and the second is reported. The file is read here, byte by
 * byte as written, not through the library's configuration functions,
 * which read bytes that are not UTF-8 across the line's end: every line
 * and name said is the one the file holds.
 */
#include "program/settings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "global.h"
#include "input.h"
#include "program/files.h"
#include "program/settings_bindings.h"
#include "program/settings_lines.h"
#include "program/settings_messages.h"
#include "program/settings_options.h"

namespace
{

constexpr int max_delay = 1000;    /* passes or frames */
constexpr int max_interval = 6000; /* ticks of 10 ms: a minute */
/* A settings file is a few lines; one larger than this is no settings file. */
constexpr size_t settings_size_limit = 1024 * 1024;

/* The settings of [repeat]: where each lives, its range and default. */
struct repeat_setting {
    const char *name;
    int *value;
    int low, high, fallback;
};

const repeat_setting repeat_settings[] = {
    {"sideways_delay", &sideways_delay, 0, max_delay, usual_sideways_delay},
    {"sideways_interval", &sideways_interval, 1, max_interval, usual_sideways_interval},
    {"menu_delay", &menu_delay, 0, max_delay, usual_menu_delay},
    {"menu_interval", &menu_interval, 1, max_interval, usual_menu_interval},
};

/* The settings of [options]. */
struct option_setting {
    const char *name;
    int *flag;
    int fallback;
};

const option_setting option_settings[] = {
    {"next_shape", &next_shape_flag, 1},
    {"music", &music_flag, 1},
};

/* [display] scaling: the way the file names, or automatic. */
scaling_mode scaling_in_file = scaling_mode::automatic;

const struct {
    const char *name;
    scaling_mode mode;
} scaling_names[] = {
    {"auto", scaling_mode::automatic},
    {"whole", scaling_mode::whole},
    {"fill", scaling_mode::fill},
};

/* A whole number from low to high written as such, or -1. */
long whole_number(const std::string &text, long low, long high)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return -1;
    long n = std::strtol(text.c_str(), nullptr, 10);
    return n >= low && n <= high ? n : -1;
}

/* A setting of the file: where it stands and what it is. */
struct setting_place {
    int line;
    std::string section; /* as the file spells it */
    std::string name;
    std::string value; /* as written, without a comment after it */
};

/* Goes through the lines: reports each that is not a setting of a known
 * section, and returns those that are, the first of each name only. */
std::vector<setting_place> known_settings(const std::vector<std::string> &lines)
{
    static const char *const sections[] = {"keys", "pad", "repeat", "options", "display"};
    std::vector<setting_place> found;
    std::string section; /* the current section, "" before the first */
    bool known_section = false;
    bool section_said = false; /* the current section's header was reported */
    for (size_t i = 0; i < lines.size(); i++) {
        const int line = static_cast<int>(i + 1);
        const line_form f = read_line(lines[i]);
        switch (f.what) {
        case line_form::blank:
        case line_form::comment:
            break;
        case line_form::malformed:
            if (trim(lines[i])[0] == '[') {
                say_settings_problem(
                    line, "'" + typed(trim(lines[i])) +
                              "' is not a section's name in brackets; the lines under it are "
                              "ignored");
                section = "";
                known_section = false;
                section_said = true;
            } else {
                say_settings_problem(
                    line, "'" + typed(trim(lines[i])) +
                              "' is neither a [section] nor a setting (name = value); the line "
                              "is ignored");
            }
            break;
        case line_form::section:
            section = f.header;
            known_section = false;
            for (const char *s : sections)
                known_section = known_section || same_name(s, section);
            section_said = !known_section;
            if (!known_section)
                say_settings_problem(line, "no section [" + typed(section) +
                                               "] in quadfall's settings; the lines under "
                                               "it are ignored");
            break;
        case line_form::setting: {
            if (!known_section) {
                if (!section_said)
                    say_settings_problem(line,
                                         "'" + typed(f.name) +
                                             "' stands outside any section; the line is ignored");
                break;
            }
            bool known_name = false;
            if (same_name(section, "keys") || same_name(section, "pad"))
                known_name = action_by_name(f.name) >= 0;
            for (const repeat_setting &r : repeat_settings)
                known_name =
                    known_name || (same_name(section, "repeat") && same_name(r.name, f.name));
            for (const option_setting &o : option_settings)
                known_name =
                    known_name || (same_name(section, "options") && same_name(o.name, f.name));
            known_name =
                known_name || (same_name(section, "display") && same_name(f.name, "scaling"));
            if (!known_name) {
                say_settings_problem(line, "no setting '" + typed(f.name) + "' in [" +
                                               typed(section) + "]; the line is ignored");
                break;
            }
            const setting_place *first = nullptr;
            for (const setting_place &p : found)
                if (same_name(p.section, section) && same_name(p.name, f.name))
                    first = &p;
            if (first) {
                say_settings_problem(line, "'" + typed(f.name) + "' is set again (first at line " +
                                               std::to_string(first->line) +
                                               "); the line is ignored");
                break;
            }
            found.push_back({line, section, f.name, f.value});
            break;
        }
        }
    }
    return found;
}

/* Applies one setting. */
void apply_setting(const setting_place &p)
{
    const std::string &value = p.value;
    if (same_name(p.section, "keys")) {
        read_key_binding(p.line, action_by_name(p.name), value);
        return;
    }
    if (same_name(p.section, "pad")) {
        read_pad_binding(p.line, action_by_name(p.name), value);
        return;
    }
    if (same_name(p.section, "display")) {
        for (const auto &n : scaling_names)
            if (same_name(value, n.name)) {
                scaling_in_file = n.mode;
                return;
            }
        say_settings_problem(p.line, "scaling: '" + typed(value) +
                                         "' is none of auto, whole and fill; using the default "
                                         "auto");
        return;
    }
    for (const repeat_setting &r : repeat_settings) {
        if (!same_name(p.name, r.name))
            continue;
        const long n = whole_number(value, r.low, r.high);
        if (n < 0)
            say_settings_problem(p.line, std::string(r.name) + ": '" + typed(value) +
                                             "' is not a whole number from " +
                                             std::to_string(r.low) + " to " +
                                             std::to_string(r.high) + "; using the default " +
                                             std::to_string(r.fallback));
        else
            *r.value = static_cast<int>(n);
        return;
    }
    for (const option_setting &o : option_settings) {
        if (!same_name(p.name, o.name))
            continue;
        if (same_name(value, "on"))
            *o.flag = 1;
        else if (same_name(value, "off"))
            *o.flag = 0;
        else
            say_settings_problem(p.line, std::string(o.name) + ": '" + typed(value) +
                                             "' is neither on nor off; using the default " +
                                             (o.fallback ? "on" : "off"));
        return;
    }
}

/* The whole file as text, or false with one line said. A missing file is
 * no problem: it is said only where the player `named` it (--config),
 * since a mistyped name would otherwise go unnoticed. */
bool read_settings_text(const std::string &path, std::string &text, bool named)
{
    const char *defaults = "; playing with the default settings";
    file_place place;
    const int e = find_file(path, place);
    if (e != 0) {
        say_settings_problem(0,
                             std::string("cannot be read (") + std::strerror(e) + ")" + defaults);
        return false;
    }
    bool more = false;
    file_problem problem;
    switch (read_file(place, settings_size_limit, text, more, problem)) {
    case read_missing:
        if (named)
            say_settings_problem(0, "there is no such file; playing with the default settings "
                                    "(a change on the OPTIONS screen makes it)");
        return false;
    case read_refused:
        if (problem.error != 0)
            say_settings_problem(0, std::string("cannot be read (") + std::strerror(problem.error) +
                                        ")" + defaults);
        else
            say_settings_problem(
                0, std::string(problem.kind == file_folder ? "is a folder" : "is not a file") +
                       ", not a settings file" + defaults);
        return false;
    case read_done:
        break;
    }
    if (more) {
        say_settings_problem(0, "is larger than 1 MB, too large for a settings file" +
                                    std::string(defaults) + ", and the options are not remembered");
        options_not_remembered();
        return false;
    }
    return true;
}

} // namespace

std::string settings_file_path(const std::string &given, const char *xdg_config_home,
                               const char *home)
{
    if (!given.empty())
        return given;
    if (xdg_config_home && xdg_config_home[0] == '/')
        return std::string(xdg_config_home) + "/quadfall/quadfall.cfg";
    if (home && home[0] == '/')
        return std::string(home) + "/.config/quadfall/quadfall.cfg";
    return "";
}

void load_settings(const std::string &path, bool create_folder)
{
    scaling_in_file = scaling_mode::automatic;
    remember_options_in(path, create_folder);
    if (path.empty())
        return;

    std::string text;
    if (read_settings_text(path, text, !create_folder)) {
        begin_bindings();
        for (const setting_place &p : known_settings(split_lines(text)))
            apply_setting(p);
        apply_bindings();
    }
    print_settings_problems(path);
}

scaling_mode settings_scaling()
{
    return scaling_in_file;
}
