/*
 * settings_messages.cpp: the settings file's problems, gathered while the
 * file is read and said once the whole file is read.
 */
#include "program/settings_messages.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{

/* The problems found in the file, said in the order of its lines once the
 * whole file is read. */
std::vector<std::pair<int, std::string>> problems;

} // namespace

void say_settings_problem(int line, const std::string &what)
{
    problems.emplace_back(line, what);
}

void print_settings_problems(const std::string &file)
{
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &p : problems) {
        if (p.first > 0)
            std::fprintf(stderr, "quadfall: %s:%d: %s\n", file.c_str(), p.first, p.second.c_str());
        else
            std::fprintf(stderr, "quadfall: %s: %s\n", file.c_str(), p.second.c_str());
    }
    problems.clear();
}
