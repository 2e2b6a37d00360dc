// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_lines.cpp: a settings file's lines read one by one, in the
 * library's own form.
 */
#include "program/settings_lines.h"

#include <strings.h>

#include <sstream>

namespace
{

bool has_space(const std::string &s)
{
    return s.find_first_of(" \t") != std::string::npos;
}

} // namespace

std::string trim(const std::string &s)
{
    const char *space = " \t\r\n";
    size_t first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return "";
    size_t last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

bool same_name(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

/* What a line is. A section's name is what stands between its brackets,
 * with nothing after them; a setting's name is one word before its '='. */
line_form read_line(const std::string &raw)
{
    line_form f;
    const std::string line = trim(raw);
    if (line.empty()) {
        f.what = line_form::blank;
    } else if (line[0] == '#') {
        f.what = line_form::comment;
    } else if (line[0] == '[') {
        const std::string name = line.size() > 2 ? line.substr(1, line.size() - 2) : "";
        if (line.back() == ']' && !name.empty() && !has_space(name) &&
            name.find_first_of("[]") == std::string::npos) {
            f.what = line_form::section;
            f.header = name;
        } else {
            f.what = line_form::malformed;
        }
    } else {
        const size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? "" : trim(line.substr(0, equals));
        if (name.empty() || has_space(name)) {
            f.what = line_form::malformed;
        } else {
            f.what = line_form::setting;
            f.name = name;
            /* A '#' that starts the value, or follows a space or a tab,
             * starts a comment: "left = a   # mine". */
            std::string value = line.substr(equals + 1);
            size_t hash = value.find('#');
            while (hash != std::string::npos && hash > 0 && value[hash - 1] != ' ' &&
                   value[hash - 1] != '\t')
                hash = value.find('#', hash + 1);
            if (hash != std::string::npos) {
                const size_t kept = value.find_last_not_of(" \t", hash == 0 ? 0 : hash - 1);
                const size_t comment_from = hash == 0 || kept == std::string::npos ? 0 : kept + 1;
                f.remark = value.substr(comment_from);
                value = value.substr(0, comment_from);
            }
            f.value = trim(value);
        }
    }
    return f;
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}
