// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * run_command.h: a shell command run to its end, for tests that call the
 * real tools (cmake, dat, apt, lintian, man) and look at what they say.
 */
#ifndef RUN_COMMAND_H_INCLUDED
#define RUN_COMMAND_H_INCLUDED

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace files
{

/* Runs `command` with sh; its standard output and standard error, in the
 * order written, land in `output`. Returns its exit status, or -1 if it
 * could not run or ended by a signal. */
inline int run_command(const std::string &command, std::string &output)
{
    output.clear();
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        output.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace files

#endif
