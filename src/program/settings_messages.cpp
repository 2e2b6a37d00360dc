// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * settings_messages.cpp: the settings file's problems, gathered while the
 * file is read and said once the whole file is read.
 */
#include "program/settings_messages.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "program/printable.h"

namespace
{

/* The problems found in the file, said in the order of its lines once the
 * whole file is read. */
std::vector<std::pair<int, std::string>> problems;

/* A quoted piece of the file is cut after this many bytes. */
constexpr size_t typed_most = 32;

} // namespace

std::string typed(const std::string &text)
{
    return escaped_cut(text, typed_most);
}

void say_settings_problem(int line, const std::string &what)
{
    problems.emplace_back(line, what);
}

void print_settings_problems(const std::string &file)
{
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    const std::string shown = escaped(file);
    int said = 0;
    for (const auto &p : problems) {
        if (said == most_settings_problems)
            break;
        said++;
        if (p.first > 0)
            std::fprintf(stderr, "quadfall: %s:%d: %s\n", shown.c_str(), p.first, p.second.c_str());
        else
            std::fprintf(stderr, "quadfall: %s: %s\n", shown.c_str(), p.second.c_str());
    }
    const size_t more = problems.size() - static_cast<size_t>(said);
    if (more > 0)
        std::fprintf(stderr, "quadfall: %s: %zu more problem%s, not said one by one\n",
                     shown.c_str(), more, more == 1 ? "" : "s");
    problems.clear();
}
