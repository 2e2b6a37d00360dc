// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_options.cpp: NEXT SHAPE and MUSIC written back into the player's
 * settings file when they change on the OPTIONS screen.
 */
#include "program/settings_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "global.h"
#include "program/files.h"
#include "program/printable.h"
#include "program/settings_lines.h"

namespace
{

std::string settings_file;      /* as load_settings was given it */
bool may_create_folder = false; /* the player's configuration folder */
bool write_failure_said = false;
bool left_alone = false; /* said at load not to be written */

/* The largest file written back: as large as load_settings reads. */
constexpr size_t settings_size_limit = 1024 * 1024;

/* Why the file cannot be written, in the words of the message. */
std::string reason(const file_problem &problem)
{
    if (problem.error != 0)
        return std::strerror(problem.error);
    if (problem.kind == file_folder)
        return std::strerror(EISDIR);
    return std::string("it is ") + file_kind_name(problem.kind);
}

/* The text to write into: the file as it is (empty where it is missing,
 * its folder made where that is allowed), or false with `problem`. */
bool text_to_write(const file_place &place, std::string &text, std::string &problem)
{
    bool more = false;
    file_problem read_problem;
    switch (read_file(place, settings_size_limit, text, more, read_problem)) {
    case read_missing:
        if (may_create_folder)
            make_folders(place.folder);
        text.clear();
        return true;
    case read_refused:
        problem = reason(read_problem);
        return false;
    case read_done:
        break;
    }
    if (more) {
        problem = "it is larger than 1 MB";
        return false;
    }
    return true;
}

} // namespace

void remember_options_in(const std::string &path, bool create_folder)
{
    settings_file = path;
    may_create_folder = create_folder;
    write_failure_said = false;
    left_alone = false;
}

void options_not_remembered()
{
    left_alone = true;
}

std::string with_options(const std::string &text, bool show_next, bool music)
{
    const struct {
        const char *name;
        bool on;
    } wanted[] = {{"next_shape", show_next}, {"music", music}};

    std::vector<std::string> text_lines = split_lines(text);
    bool done[2] = {false, false};
    int options_end = -1; /* the line after the first [options]' last setting */
    bool in_options = false, first_options = false;
    for (size_t i = 0; i < text_lines.size(); i++) {
        const line_form f = read_line(text_lines[i]);
        if (f.what == line_form::section ||
            (f.what == line_form::malformed && trim(text_lines[i])[0] == '[')) {
            in_options = f.what == line_form::section && same_name(f.header, "options");
            first_options = in_options && options_end < 0;
            if (first_options)
                options_end = static_cast<int>(i + 1);
            continue;
        }
        if (!in_options)
            continue;
        if (f.what == line_form::setting && first_options)
            options_end = static_cast<int>(i + 1);
        for (int w = 0; w < 2; w++) {
            if (f.what != line_form::setting || done[w] || !same_name(f.name, wanted[w].name))
                continue;
            /* The line keeps its indentation, a comment after its value
             * and its line ending. */
            const std::string &raw = text_lines[i];
            const std::string indent = raw.substr(0, raw.find_first_not_of(" \t"));
            const std::string ending = !raw.empty() && raw.back() == '\r' ? "\r" : "";
            text_lines[i] =
                indent + f.name + " = " + (wanted[w].on ? "on" : "off") + f.remark + ending;
            done[w] = true;
        }
    }

    /* Lines added end as the file's own do: a file written on Windows
     * keeps its carriage returns throughout. */
    const std::string file_ending =
        !text_lines.empty() && !text_lines[0].empty() && text_lines[0].back() == '\r' ? "\r" : "";
    std::vector<std::string> added;
    for (int w = 0; w < 2; w++)
        if (!done[w])
            added.push_back(std::string(wanted[w].name) + " = " + (wanted[w].on ? "on" : "off") +
                            file_ending);
    if (options_end >= 0) {
        text_lines.insert(text_lines.begin() + options_end, added.begin(), added.end());
    } else if (!added.empty()) {
        if (!text_lines.empty() && !trim(text_lines.back()).empty())
            text_lines.push_back(file_ending);
        text_lines.push_back("[options]" + file_ending);
        text_lines.insert(text_lines.end(), added.begin(), added.end());
    }

    std::string out;
    for (const std::string &line : text_lines)
        out += line + "\n";
    return out;
}

void remember_options()
{
    if (settings_file.empty()) {
        if (!write_failure_said)
            std::fprintf(stderr, "quadfall: no folder for the settings file (HOME is not set); "
                                 "the options are not remembered\n");
        write_failure_said = true;
        return;
    }
    if (left_alone)
        return;

    std::string problem, text;
    file_place place;
    const int e = find_file(settings_file, place);
    if (e != 0) {
        problem = std::strerror(e);
    } else if (text_to_write(place, text, problem)) {
        file_problem write_problem;
        if (write_file(place, with_options(text, next_shape_flag == 1, music_flag == 1), 0644,
                       nullptr, write_problem) != 0)
            problem = reason(write_problem);
    }
    if (problem.empty() || write_failure_said)
        return;
    write_failure_said = true;
    std::fprintf(stderr,
                 "quadfall: the settings file %s cannot be written (%s); the options are not "
                 "remembered\n",
                 escaped(settings_file).c_str(), problem.c_str());
}
