// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * bench.cpp: the benchmark driver's settings, clock and messages.
 */
#include "bench.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "harness.h"

namespace bench
{

// Holds the defaults of settings until main's flags overwrite them, before any phase reads them.
settings config;
int patience = 1;

// The steady clock's epoch is unspecified, so only differences between two calls mean anything.
double now_s()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

void give_up(const std::string &why)
{
    // Keys are let go before exiting so that none stays held down on the X server.
    e2e::release_all_keys();
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(2);
}

} // namespace bench
