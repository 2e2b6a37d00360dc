// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * proc_stats.cpp: the processor time of processes and threads, the load of
 * the machine and the benchmark's own X server, all read from /proc.
 */
#include "proc_stats.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "harness.h"

namespace bench
{

double load_average()
{
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

namespace
{

/* Calls `visit` with the id and /proc folder of each thread of `pid`. */
void for_each_thread(int pid, const std::function<void(int, const std::string &)> &visit)
{
    std::string task = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(task.c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.')
            visit(std::atoi(e->d_name), task + "/" + e->d_name);
    }
    closedir(d);
}

/* The fields of a /proc stat file (of a process or of one of its
 * threads) after the name, from the state (field 3) on; none if it cannot
 * be read. */
std::vector<std::string> stat_fields(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> f;
    size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos)
        return f;
    std::istringstream fields(line.substr(close_paren + 2));
    for (std::string w; fields >> w;)
        f.push_back(w);
    return f;
}

/* utime + stime (fields 14 and 15) from a /proc stat file, clock ticks; -1
 * if it cannot be read. */
long stat_ticks(const std::string &path)
{
    std::vector<std::string> f = stat_fields(path);
    return f.size() > 12 ? std::atol(f[11].c_str()) + std::atol(f[12].c_str()) : -1;
}

/* The command line of process `pid`, word by word. */
std::vector<std::string> command_line(const std::string &pid)
{
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::istringstream split(all);
    for (std::string a; std::getline(split, a, '\0');)
        args.push_back(a);
    return args;
}

/* The parent of process `pid` (field 4 of its stat file), or -1. */
int parent_of(const std::string &pid)
{
    std::vector<std::string> f = stat_fields("/proc/" + pid + "/stat");
    return f.size() > 1 ? std::atoi(f[1].c_str()) : -1;
}

/* The benchmark's X servers, by display. */
std::map<std::string, int> &x_servers()
{
    static std::map<std::string, int> servers;
    return servers;
}

} // namespace

long clock_ticks_per_second()
{
    static long hz = sysconf(_SC_CLK_TCK);
    return hz;
}

std::map<int, long long> thread_ns(int pid)
{
    std::map<int, long long> out;
    for_each_thread(pid, [&](int tid, const std::string &dir) {
        std::ifstream in(dir + "/schedstat");
        long long ran = -1;
        if (in >> ran && ran >= 0)
            out[tid] = ran;
    });
    return out;
}

std::map<int, long> thread_sleeps(int pid)
{
    std::map<int, long> out;
    for_each_thread(pid, [&](int tid, const std::string &dir) {
        std::ifstream in(dir + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                out[tid] = std::atol(line.c_str() + 24);
    });
    return out;
}

long process_ticks(int pid)
{
    return stat_ticks("/proc/" + std::to_string(pid) + "/stat");
}

long long process_ns(int pid)
{
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return -1;
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long machine_busy_ticks()
{
    std::ifstream in("/proc/stat");
    std::string cpu;
    long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    return user + nice + system + irq + softirq;
}

void note_x_server(const std::string &display)
{
    DIR *d = opendir("/proc");
    if (!d)
        return;
    int named = -1, child = -1;
    while (dirent *e = readdir(d)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])))
            continue;
        std::vector<std::string> args = command_line(e->d_name);
        if (args.empty() || args[0].find("Xvfb") == std::string::npos)
            continue;
        const int pid = std::atoi(e->d_name);
        if (std::find(args.begin(), args.end(), display) != args.end())
            named = pid;
        bool noted = false;
        for (auto &[other, p] : x_servers())
            noted = noted || p == pid;
        if (!noted && parent_of(e->d_name) == getpid())
            child = pid;
    }
    closedir(d);
    if (named > 0 || child > 0)
        x_servers()[display] = named > 0 ? named : child;
}

long x_server_ticks(const std::string &display)
{
    auto it = x_servers().find(display);
    return it == x_servers().end() ? -1 : process_ticks(it->second);
}

long our_ticks()
{
    long ticks = process_ticks(getpid());
    for (auto &[display, pid] : x_servers())
        ticks += std::max(0L, process_ticks(pid));
    return ticks;
}

void wait_for_quiet(const std::vector<int> &pids)
{
    auto theirs = [&] {
        long ticks = 0;
        for (int pid : pids)
            ticks += process_ticks(pid);
        return ticks;
    };
    int quiet_seconds = 0;
    double start = now_s();
    while (quiet_seconds < 2 && now_s() - start < config.quiet_wait) {
        long busy0 = machine_busy_ticks(), ours0 = our_ticks(), p0 = theirs();
        e2e::sleep_ms(1000);
        long busy1 = machine_busy_ticks(), ours1 = our_ticks(), p1 = theirs();
        double others =
            100.0 * ((busy1 - busy0) - (ours1 - ours0) - (p1 - p0)) / clock_ticks_per_second();
        quiet_seconds = others < 10 ? quiet_seconds + 1 : 0;
    }
}

} // namespace bench
