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

/* utime + stime from a /proc stat file (of a process or of one of its
 * threads), clock ticks; -1 if it cannot be read. */
long stat_ticks(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close_paren + 2));
    std::vector<std::string> f;
    for (std::string w; fields >> w;)
        f.push_back(w);
    /* After the name: state is field 3 of stat; utime 14, stime 15. */
    return f.size() > 12 ? std::atol(f[11].c_str()) + std::atol(f[12].c_str()) : -1;
}

/* The X server of the benchmark: the Xvfb whose command line names the
 * display this driver draws on. */
int x_server_pid()
{
    static int pid = [] {
        const char *display = std::getenv("DISPLAY");
        if (!display)
            return -1;
        DIR *d = opendir("/proc");
        if (!d)
            return -1;
        int found = -1;
        while (dirent *e = readdir(d)) {
            if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])))
                continue;
            std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<std::string> args;
            std::istringstream split(all);
            for (std::string a; std::getline(split, a, '\0');)
                args.push_back(a);
            if (args.empty() || args[0].find("Xvfb") == std::string::npos)
                continue;
            if (std::find(args.begin(), args.end(), std::string(display)) != args.end())
                found = std::atoi(e->d_name);
        }
        closedir(d);
        return found;
    }();
    return pid;
}

} // namespace

long clock_ticks_per_second()
{
    static long hz = sysconf(_SC_CLK_TCK);
    return hz;
}

std::map<int, long> thread_ticks(int pid)
{
    std::map<int, long> out;
    for_each_thread(pid, [&](int tid, const std::string &dir) {
        long ticks = stat_ticks(dir + "/stat");
        if (ticks >= 0)
            out[tid] = ticks;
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

long machine_busy_ticks()
{
    std::ifstream in("/proc/stat");
    std::string cpu;
    long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    return user + nice + system + irq + softirq;
}

long our_ticks()
{
    long self = process_ticks(getpid());
    int x = x_server_pid();
    return self + (x > 0 ? std::max(0L, process_ticks(x)) : 0);
}

void wait_for_quiet(int pid)
{
    int quiet_seconds = 0;
    double start = now_s();
    while (quiet_seconds < 2 && now_s() - start < config.quiet_wait) {
        long busy0 = machine_busy_ticks(), ours0 = our_ticks(), p0 = process_ticks(pid);
        e2e::sleep_ms(1000);
        long busy1 = machine_busy_ticks(), ours1 = our_ticks(), p1 = process_ticks(pid);
        double others = 100.0 * ((busy1 - busy0) - (ours1 - ours0) - (p1 - p0)) /
                        clock_ticks_per_second();
        quiet_seconds = others < 10 ? quiet_seconds + 1 : 0;
    }
}

} // namespace bench
