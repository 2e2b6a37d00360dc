/*
 * driver.cpp: the benchmark run of the real game. Under the X server that
 * scripts/bench starts, it plays the game with real key events, as the
 * end-to-end tests do, and measures it from outside: the frame probe
 * (frame_probe.c, preloaded) counts the frames shown and the processor time
 * at each, /proc gives the processor time of every thread and the
 * resident memory, and valgrind's memcheck looks for lost memory. The
 * reference program (reference.cpp) is measured the same way, side by side.
 *
 *   bench_driver [--quick] [--phases frames,still,memory,memcheck]
 *
 * Prints the figures with their spread over the repeated runs, and the
 * targets they are held against. Progress goes to standard error.
 */
#include <X11/keysym.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cycle.h"
#include "frame_probe.h"
#include "gamedata.h"
#include "harness.h"
#include "screen_checks.h"

using namespace e2e;

namespace {

/* ---- settings ---------------------------------------------------------- */

struct settings {
    int frame_runs = 5;        /* runs of the frame measurements */
    double frame_seconds = 10; /* length of one frame window */
    double play_seconds = 8;   /* of a play window: the first shape must not land */
    int still_runs = 2;        /* runs of the still-screen measurements */
    double still_seconds = 20; /* length of one still window */
    int cycles = 30;           /* game cycles of the memory run */
    int memcheck_cycles = 3;   /* game cycles under memcheck */
    int attempts = 4;          /* tries at a window the rest of the machine disturbed */
    int quiet_wait = 120;      /* seconds to wait at most for a quiet machine */
    std::vector<std::string> phases = {"frames", "still", "memory", "memcheck"};
};

settings config;

double now_s()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double load_average()
{
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

[[noreturn]] void give_up(const std::string &why)
{
    release_all_keys();
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(2);
}

/* ---- a program under test ---------------------------------------------- */

std::string scratch_root()
{
    char dir[] = "/tmp/quadfall-bench-XXXXXX";
    if (!mkdtemp(dir))
        give_up("cannot make a scratch folder");
    return dir;
}

const std::string &work_root()
{
    static std::string root = scratch_root();
    return root;
}

/* One program started in a folder of its own, with the frame probe
 * preloaded (unless it runs under valgrind). */
class program {
  public:
    program(const std::string &name, const std::vector<std::string> &argv, bool with_probe,
            const std::function<void(const std::string &)> &prepare = nullptr)
    {
        static int serial = 0;
        dir_ = work_root() + "/" + name + "-" + std::to_string(++serial);
        mkdir(dir_.c_str(), 0755);
        if (prepare)
            prepare(dir_);
        probe_file_ = with_probe ? dir_ + "/.probe" : "";
        release_all_keys();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(126);
            int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            if (with_probe) {
                setenv("LD_PRELOAD", QUADFALL_BENCH_PROBE, 1);
                setenv("QUADFALL_PROBE_FILE", probe_file_.c_str(), 1);
            }
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~program()
    {
        release_all_keys();
        kill();
    }
    program(const program &) = delete;
    program &operator=(const program &) = delete;

    int pid() const { return pid_; }
    const std::string &dir() const { return dir_; }
    const std::string &probe_file() const { return probe_file_; }

    bool running()
    {
        if (pid_ <= 0)
            return false;
        int st;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = st;
            pid_ = -1;
            return false;
        }
        return true;
    }
    bool wait_exit(int timeout_ms)
    {
        if (wait_until([this] { return !running(); }, timeout_ms))
            return true;
        kill();
        return false;
    }
    int status() const { return status_; }
    void kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }

  private:
    std::string dir_;
    std::string probe_file_;
    int pid_ = -1;
    int status_ = 0;
};

/* ---- the probe's record ------------------------------------------------ */

struct frame_mark {
    uint64_t frames = 0;
    int64_t time_ns = 0;
    int64_t cpu_ns = 0;
};

class probe_view {
  public:
    explicit probe_view(const std::string &path)
    {
        if (!wait_until([&] { return open_record(path); }, 20000))
            give_up("the frame probe did not start in " + path);
    }
    ~probe_view()
    {
        if (record_)
            munmap(const_cast<probe_record *>(record_), sizeof *record_);
    }
    probe_view(const probe_view &) = delete;
    probe_view &operator=(const probe_view &) = delete;

    frame_mark mark() const
    {
        for (;;) {
            uint64_t s0 = __atomic_load_n(&record_->seq, __ATOMIC_ACQUIRE);
            if (s0 & 1)
                continue;
            frame_mark m;
            m.frames = __atomic_load_n(&record_->frames, __ATOMIC_RELAXED);
            m.time_ns = __atomic_load_n(&record_->last_frame_ns, __ATOMIC_RELAXED);
            m.cpu_ns = __atomic_load_n(&record_->last_frame_cpu_ns, __ATOMIC_RELAXED);
            __atomic_thread_fence(__ATOMIC_ACQUIRE);
            if (__atomic_load_n(&record_->seq, __ATOMIC_RELAXED) == s0)
                return m;
        }
    }
    uint64_t frames() const { return mark().frames; }
    const probe_record &record() const { return *record_; }

    /* Waits until no frame has been shown for `quiet_ms`. */
    bool wait_still(int quiet_ms, int timeout_ms) const
    {
        uint64_t last = frames();
        double since = now_s();
        return wait_until(
            [&] {
                uint64_t f = frames();
                if (f != last) {
                    last = f;
                    since = now_s();
                }
                return (now_s() - since) * 1000 >= quiet_ms;
            },
            timeout_ms);
    }
    /* Waits until frames are being shown again. */
    bool wait_moving(int timeout_ms) const
    {
        uint64_t first = frames();
        return wait_until([&] { return frames() > first + 1; }, timeout_ms);
    }

  private:
    bool open_record(const std::string &path)
    {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(probe_record))) {
            close(fd);
            return false;
        }
        void *p = mmap(nullptr, sizeof(probe_record), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED)
            return false;
        const probe_record *r = static_cast<const probe_record *>(p);
        if (__atomic_load_n(&r->magic, __ATOMIC_ACQUIRE) != PROBE_MAGIC) {
            munmap(p, sizeof(probe_record));
            return false;
        }
        record_ = r;
        return true;
    }
    const probe_record *record_ = nullptr;
};

/* ---- /proc ------------------------------------------------------------- */

long clock_ticks_per_second()
{
    static long hz = sysconf(_SC_CLK_TCK);
    return hz;
}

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

/* utime + stime of each thread of `pid`, clock ticks. */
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

/* Times each thread of `pid` has gone to sleep (voluntary context
 * switches): its wake-ups. */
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

/* utime + stime of the whole process, clock ticks. */
long process_ticks(int pid)
{
    return stat_ticks("/proc/" + std::to_string(pid) + "/stat");
}

/* Busy clock ticks of all the processors together: user, nice, system,
 * irq and softirq time of /proc/stat. */
long machine_busy_ticks()
{
    std::ifstream in("/proc/stat");
    std::string cpu;
    long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    return user + nice + system + irq + softirq;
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

/* Clock ticks used by the benchmark itself: this driver and its X server. */
long our_ticks()
{
    long self = process_ticks(getpid());
    int x = x_server_pid();
    return self + (x > 0 ? std::max(0L, process_ticks(x)) : 0);
}

/* Waits (at most config.quiet_wait seconds) until the rest of the machine, all but the
 * program `pid` and the benchmark itself, has used less than a tenth of a
 * core in each of two seconds in a row. */
void wait_for_quiet(int pid)
{
    int quiet_seconds = 0;
    double start = now_s();
    while (quiet_seconds < 2 && now_s() - start < config.quiet_wait) {
        long busy0 = machine_busy_ticks(), ours0 = our_ticks(), p0 = process_ticks(pid);
        sleep_ms(1000);
        long busy1 = machine_busy_ticks(), ours1 = our_ticks(), p1 = process_ticks(pid);
        double others = 100.0 * ((busy1 - busy0) - (ours1 - ours0) - (p1 - p0)) /
                        clock_ticks_per_second();
        quiet_seconds = others < 10 ? quiet_seconds + 1 : 0;
    }
}

/* What each thread is, from the order in which the probe saw them start:
 * the library starts its background thread (which reads the X server's
 * events, the keyboard among them) in allegro_init and its timer thread in
 * install_timer; any other is named by the object file its code lies in. */
std::string thread_role(const probe_record &r, int pid, int tid)
{
    if (tid == pid)
        return "main thread";
    int library_threads = 0;
    int count = std::min<int>(__atomic_load_n(&r.thread_count, __ATOMIC_ACQUIRE), PROBE_MAX_THREADS);
    for (int i = 0; i < count; i++) {
        bool library = std::strncmp(r.threads[i].object, "liballeg", 8) == 0;
        if (r.threads[i].tid == tid) {
            if (library && library_threads == 0)
                return "library background thread (X events)";
            if (library && library_threads == 1)
                return "library timer thread";
            return std::string("thread of ") + r.threads[i].object;
        }
        if (library)
            library_threads++;
    }
    return "other thread";
}

/* ---- measurements ------------------------------------------------------ */

struct window {
    double seconds = 0;
    double load = 0;
    double others_percent = 0;        /* the rest of the machine, % of a core */
    long frames = 0;
    double fps = 0;
    double cpu_ms_per_frame = 0;      /* whole process, from the probe */
    double cpu_percent = 0;           /* whole process, from /proc */
    std::map<std::string, double> thread_percent;
    std::map<std::string, double> thread_wakeups; /* per second */
    std::vector<std::string> timers;  /* installed during the window */
    std::string driver;               /* the library's graphics driver */
};

/* Names of the game's own functions at offsets of its binary, from nm. */
std::map<uint64_t, std::string> binary_symbols(const std::string &binary)
{
    std::map<uint64_t, std::string> out;
    std::string cmd = "nm -C '" + binary + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type;
        unsigned long long addr;
        char name[400];
        if (std::sscanf(line, "%llx %c %399[^\n]", &addr, &type, name) == 3 &&
            (type == 'T' || type == 't'))
            out[addr] = name;
    }
    pclose(p);
    return out;
}

std::vector<std::string> installed_timers(const probe_record &r)
{
    static std::map<uint64_t, std::string> game = binary_symbols(QUADFALL_BINARY);
    static std::map<uint64_t, std::string> reference = binary_symbols(QUADFALL_BENCH_REFERENCE);
    std::vector<std::string> out;
    int count = std::min<int>(__atomic_load_n(&r.timer_count, __ATOMIC_ACQUIRE), PROBE_MAX_TIMERS);
    for (int i = 0; i < count; i++) {
        const probe_timer &t = r.timers[i];
        if (!t.installed)
            continue;
        std::string name;
        if (std::strcmp(t.object, "quadfall") == 0 && game.count(t.offset))
            name = game[t.offset];
        else if (std::strcmp(t.object, "reference") == 0 && reference.count(t.offset))
            name = reference[t.offset];
        else
            name = std::string(t.object) + "+0x" + [&] {
                char b[32];
                std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(t.offset));
                return std::string(b);
            }();
        char b[160];
        std::snprintf(b, sizeof b, "%s every %.1f ms", name.c_str(), t.period_us / 1000.0);
        out.push_back(b);
    }
    return out;
}

/* Frames shown and processor time over `seconds`, the program running on
 * its own. */
window measure_frames(program &p, const probe_view &probe, double seconds)
{
    window w;
    w.load = load_average();
    long busy0 = machine_busy_ticks(), ours0 = our_ticks();
    std::map<int, long> t0 = thread_ticks(p.pid());
    std::map<int, long> z0 = thread_sleeps(p.pid());
    long c0 = process_ticks(p.pid());
    frame_mark m0 = probe.mark();
    double s0 = now_s();
    sleep_ms(static_cast<int>(seconds * 1000));
    frame_mark m1 = probe.mark();
    double s1 = now_s();
    long c1 = process_ticks(p.pid());
    std::map<int, long> t1 = thread_ticks(p.pid());
    std::map<int, long> z1 = thread_sleeps(p.pid());
    long busy1 = machine_busy_ticks(), ours1 = our_ticks();

    w.seconds = s1 - s0;
    w.frames = static_cast<long>(m1.frames - m0.frames);
    double frame_span = (m1.time_ns - m0.time_ns) / 1e9;
    if (w.frames > 0 && frame_span > 0) {
        w.fps = w.frames / frame_span;
        w.cpu_ms_per_frame = (m1.cpu_ns - m0.cpu_ns) / 1e6 / w.frames;
    }
    w.cpu_percent = 100.0 * (c1 - c0) / clock_ticks_per_second() / w.seconds;
    w.others_percent = 100.0 * ((busy1 - busy0) - (c1 - c0) - (ours1 - ours0)) /
                       clock_ticks_per_second() / w.seconds;
    for (auto &[tid, ticks] : t1) {
        std::string role = thread_role(probe.record(), p.pid(), tid);
        w.thread_percent[role] +=
            100.0 * (ticks - (t0.count(tid) ? t0[tid] : 0)) / clock_ticks_per_second() / w.seconds;
        w.thread_wakeups[role] += (z1[tid] - (z0.count(tid) ? z0[tid] : 0)) / w.seconds;
    }
    w.timers = installed_timers(probe.record());
    w.driver = probe.record().driver;
    return w;
}

/* A window counts only if the rest of the machine (everything but the
 * program measured, the benchmark's X server and the driver) used at most
 * this much of one core during it. */
constexpr double others_limit = 15;

/* Measures with `measure` when the rest of the machine is quiet, again
 * while it was not (at most config.attempts times in all). */
window measure_quietly(program &p, const std::function<window()> &measure)
{
    window w;
    for (int attempt = 1; attempt <= config.attempts; attempt++) {
        wait_for_quiet(p.pid());
        w = measure();
        if (w.others_percent <= others_limit)
            break;
        say("  (other programs used %.0f%% of a core during that window%s)", w.others_percent,
            attempt < config.attempts ? ": once more" : "; kept, marked as taken under load");
    }
    return w;
}

/* Processor use of a screen that waits, over `seconds`. */
window measure_still(program &p, const probe_view &probe, double seconds)
{
    if (!probe.wait_still(1000, 20000))
        give_up("the screen did not come to rest");
    return measure_quietly(p, [&] { return measure_frames(p, probe, seconds); });
}

/* ---- figures over runs ------------------------------------------------- */

struct series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const
    {
        if (values.empty())
            return NAN;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min() const { return values.empty() ? NAN : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? NAN : *std::max_element(values.begin(), values.end()); }
    std::string text(const char *fmt) const
    {
        char m[64], lo[64], hi[64], b[256];
        std::snprintf(m, sizeof m, fmt, median());
        std::snprintf(lo, sizeof lo, fmt, min());
        std::snprintf(hi, sizeof hi, fmt, max());
        if (values.size() > 1)
            std::snprintf(b, sizeof b, "%s (%s .. %s, %zu runs)", m, lo, hi, values.size());
        else
            std::snprintf(b, sizeof b, "%s (1 run)", m);
        return b;
    }
};

struct results {
    std::map<std::string, series> fps, cpu_frame, cpu_still, load, others;
    std::map<std::string, std::map<std::string, series>> threads, wakeups;
    std::map<std::string, std::vector<std::string>> timers;
    std::map<std::string, std::string> drivers;
    std::vector<std::string> order;
    std::vector<std::string> lines; /* other findings, printed as they are */
    std::vector<std::string> misses;

    void note(const std::string &name)
    {
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    }
    /* What every window gives: processor use, whole and per thread. */
    void common(const std::string &name, const window &w)
    {
        note(name);
        cpu_still[name].add(w.cpu_percent);
        load[name].add(w.load);
        others[name].add(w.others_percent);
        for (auto &[role, pct] : w.thread_percent)
            threads[name][role].add(pct);
        for (auto &[role, n] : w.thread_wakeups)
            wakeups[name][role].add(n);
        timers[name] = w.timers;
    }
    void frames(const std::string &name, const window &w)
    {
        common(name, w);
        fps[name].add(w.fps);
        cpu_frame[name].add(w.cpu_ms_per_frame);
        drivers[name] = w.driver;
        say("  %-34s %6.2f fps  %6.3f ms/frame  %5.2f%% of a core  (others %.1f%%)", name.c_str(),
            w.fps, w.cpu_ms_per_frame, w.cpu_percent, w.others_percent);
    }
    void still(const std::string &name, const window &w)
    {
        common(name, w);
        std::string split;
        for (auto &[role, pct] : w.thread_percent) {
            char b[96];
            std::snprintf(b, sizeof b, "  %s %.2f%%", role.c_str(), pct);
            split += b;
        }
        say("  %-34s %5.2f%% of a core:%s  (%ld frames; others %.1f%%)", name.c_str(),
            w.cpu_percent, split.c_str(), w.frames, w.others_percent);
        if (w.frames != 0)
            misses.push_back(name + ": frames were shown during the still window");
    }
};

results out;

/* ---- the reference ----------------------------------------------------- */

/* The timers the reference installs to wake the library's timer thread
 * as the game's do: none; the menu's 10 ms timer (the title menu and its
 * screens); the menu's and the four of the play loop (300 ms at the first
 * level, 20, 10 and 4 ms). */
const std::vector<std::pair<std::string, std::vector<std::string>>> reference_kinds = {
    {"", {}},
    {" with the menu's timer", {"10"}},
    {" with the play timers", {"10", "300", "20", "10", "4"}},
};

/* The reference's frames, or with `still` its one frame and the wait. */
void run_reference(const std::string &name, bool still, const std::vector<std::string> &timers)
{
    std::vector<std::string> argv = {QUADFALL_BENCH_REFERENCE};
    if (still)
        argv.push_back("still");
    argv.insert(argv.end(), timers.begin(), timers.end());
    program p("reference", argv, true);
    probe_view probe(p.probe_file());
    if (!wait_until([&] { return probe.frames() >= (still ? 1u : 30u); }, 20000))
        give_up("the reference shows no frames");
    sleep_ms(1000);
    if (still)
        out.still(name, measure_still(p, probe, config.still_seconds));
    else
        out.frames(name, measure_quietly(p, [&] {
                       return measure_frames(p, probe, config.frame_seconds);
                   }));
    key_down(XK_Escape);
    if (!p.wait_exit(5000))
        say("  (the reference did not end on Escape; stopped)");
    key_up(XK_Escape);
}

/* ---- the game ---------------------------------------------------------- */

/* Tables of high scores: one no game can beat (a game ends without the
 * name entry), and one that every game beats (the name entry). */
const bool unbeatable = false;
const bool beaten_by_any = true;

void write_highscores(const std::string &dir, bool beatable)
{
    std::vector<unsigned char> table = table_to_beat(beatable);
    std::ofstream(dir + "/highscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char *>(table.data()), static_cast<std::streamsize>(table.size()));
}

std::function<void(const std::string &)> game_folder(bool beatable)
{
    return [beatable](const std::string &dir) {
        std::ifstream in(QUADFALL_BUILD_DIR "/gamedata.dat", std::ios::binary);
        std::ofstream(dir + "/gamedata.dat", std::ios::binary) << in.rdbuf();
        write_highscores(dir, beatable);
    };
}

int patience = 1; /* how many times longer to wait: 1, or more under valgrind */

void expect(bool ok, const char *step)
{
    if (!ok) {
        save_screenshot(std::string("bench-failed-") + step);
        give_up(std::string("the game did not get through: ") + step +
                " (screenshot in the build folder's screenshots/)");
    }
}

bool name_entry_shown()
{
    return name_entry_up(grab_screen());
}

/* From the title menu: START, then Down held until the game is over; true
 * when the game-over frame (or, with `name_entry`, the name entry) shows. */
bool play_until_over(bool name_entry)
{
    if (!start_from_title() || !hold_down_until_over(120000 * patience))
        return false;
    if (!name_entry)
        return wait_for_game_over(10000 * patience);
    /* The name entry follows the grey frame at once, but draws its panel
     * only once it has read a key: Down, which it ignores. A key that comes
     * before it has emptied the key buffer is lost; so again until it
     * shows. */
    for (int attempt = 0; attempt < 5; attempt++) {
        tap(XK_Down);
        if (wait_until(name_entry_shown, 2000 * patience))
            return true;
    }
    return false;
}

/* From the game-over frame: Enter, and the title menu again. */
bool leave_game_over()
{
    return tap_until(XK_Return, [] { return !is_game_over_frame(grab_screen()); }) &&
           wait_for_title_menu(30000 * patience);
}

/* From the name entry: a name and Enter, and the title menu again. */
bool enter_name()
{
    sleep_ms(200);
    for (unsigned long k : {XK_b, XK_e, XK_n, XK_c, XK_h}) {
        tap(k);
        sleep_ms(150 * patience);
    }
    return tap_until(XK_Return, [] { return !name_entry_shown(); }) &&
           wait_for_title_menu(30000 * patience);
}

/* From a still screen of the menu: Escape, and the title menu again. */
bool leave_menu_screen()
{
    return tap_until(XK_Escape, [] { return main_menu_shown(grab_part(200, 180, 211, 221)); }) &&
           wait_for_title_menu(15000 * patience);
}

/* A still screen measured, and a screenshot of it kept in the build
 * folder's screenshots/ to show which screen it was. */
void measure_screen(program &p, const probe_view &probe, const std::string &screen)
{
    out.still("game: " + screen, measure_still(p, probe, config.still_seconds));
    std::string shot = screen;
    std::replace(shot.begin(), shot.end(), ' ', '-');
    save_screenshot("bench-" + shot);
}

/* From the title menu: EXIT, and the game's end. */
void exit_game(program &p)
{
    expect(exit_from_title(), "exit");
    if (!p.wait_exit(10000 * patience) || !WIFEXITED(p.status()) || WEXITSTATUS(p.status()) != 0)
        out.misses.push_back("the game did not end cleanly after EXIT");
}

void run_game_frames()
{
    program p("game", {QUADFALL_BINARY}, true, game_folder(unbeatable));
    probe_view probe(p.probe_file());
    expect(wait_for_title_menu(), "title menu");
    sleep_ms(1000);
    out.frames("game: title menu", measure_quietly(p, [&] {
                   return measure_frames(p, probe, config.frame_seconds);
               }));
    /* The first shape falls for 11 s before it lands; the window ends
     * before that, so that no landing pause is counted as a slow frame. A
     * window the rest of the machine disturbed is taken again in a new
     * game. */
    window play;
    for (int attempt = 1; attempt <= config.attempts; attempt++) {
        wait_for_quiet(p.pid());
        expect(start_from_title(), "start");
        sleep_ms(300);
        play = measure_frames(p, probe, config.play_seconds);
        if (play.others_percent <= others_limit || attempt == config.attempts)
            break;
        say("  (other programs used %.0f%% of a core during that window: once more)",
            play.others_percent);
        expect(quit_with_y(), "quit with Y");
    }
    out.frames("game: play loop", play);
    expect(quit_with_y(), "quit with Y");
    exit_game(p);
}

void run_game_still()
{
    program p("game", {QUADFALL_BINARY}, true, game_folder(unbeatable));
    probe_view probe(p.probe_file());
    expect(wait_for_title_menu(), "title menu");

    const char *screens[3] = {"HIGHSCORES", "CREDITS", "HELP"};
    for (int i = 0; i < 3; i++) {
        expect(choose_menu_entry(2 + i), screens[i]);
        measure_screen(p, probe, screens[i]);
        expect(leave_menu_screen(), screens[i]);
    }

    expect(start_from_title(), "start");
    sleep_ms(500);
    expect(tap_until(XK_Escape, quit_prompt_up), "quit prompt");
    measure_screen(p, probe, "quit prompt");
    sleep_ms(100);
    expect(tap_until(XK_n, [&] { return !quit_prompt_up(); }), "answer N");

    expect(hold_down_until_over(120000) && wait_for_game_over(10000), "game over");
    measure_screen(p, probe, "game-over frame");
    expect(leave_game_over(), "leave game over");

    write_highscores(p.dir(), beaten_by_any);
    expect(play_until_over(true), "name entry");
    measure_screen(p, probe, "name entry");
    expect(enter_name(), "enter a name");

    /* A game left with Y leaves its four timers running (as designed);
     * the menu screens after it wait with them. */
    expect(start_from_title(), "start");
    sleep_ms(500);
    expect(quit_with_y(), "quit with Y");
    expect(choose_menu_entry(2), "HIGHSCORES after Y");
    measure_screen(p, probe, "HIGHSCORES after a game left with Y");
    expect(leave_menu_screen(), "HIGHSCORES after Y");
    exit_game(p);
}

/* ---- memory over many cycles ------------------------------------------- */

void run_memory()
{
    /* The game on its own, without the probe. */
    program p("game", {QUADFALL_BINARY}, false, game_folder(unbeatable));
    expect(wait_for_title_menu(), "title menu");
    std::vector<long> rss;
    long at_start = resident_kib(p.pid());
    double t0 = now_s();
    for (int cycle = 1; cycle <= config.cycles; cycle++) {
        /* Every third cycle ends at game over; the others with Y. */
        if (cycle % 3 == 0) {
            expect(play_until_over(false), "game over");
            expect(leave_game_over(), "leave game over");
        } else {
            expect(start_from_title(), "start");
            sleep_ms(1000);
            expect(quit_with_y(), "quit with Y");
        }
        sleep_ms(1500);
        rss.push_back(resident_kib(p.pid()));
        say("  cycle %2d: resident %ld KiB (%.0f s)", cycle, rss.back(), now_s() - t0);
    }
    exit_game(p);
    char b[256];
    double growth = 100.0 * (rss.back() - rss.front()) / rss.front();
    std::snprintf(b, sizeof b,
                  "resident memory at the title menu: %ld KiB before any game, %ld KiB after "
                  "cycle 1, %ld KiB after cycle %d (%+.2f%%; highest %ld KiB)",
                  at_start, rss.front(), rss.back(), config.cycles, growth,
                  *std::max_element(rss.begin(), rss.end()));
    out.lines.push_back(b);
    if (std::fabs(growth) > 2.0)
        out.misses.push_back("resident memory grew by more than 2%");
}

/* ---- memcheck ---------------------------------------------------------- */

void run_memcheck()
{
    patience = 10;
    std::string log = QUADFALL_BUILD_DIR "/bench/memcheck.log";
    std::vector<std::string> argv = {"valgrind",
                                     "--tool=memcheck",
                                     "--leak-check=full",
                                     "--show-leak-kinds=definite,indirect,possible",
                                     "--errors-for-leak-kinds=definite",
                                     "--num-callers=40",
                                     "--log-file=" + log,
                                     QUADFALL_BINARY};
    program p("memcheck", argv, false, game_folder(unbeatable));
    double t0 = now_s();
    expect(wait_for_title_menu(120000), "title menu under memcheck");
    for (int cycle = 1; cycle <= config.memcheck_cycles; cycle++) {
        if (cycle % 3 == 1) {
            expect(start_from_title(), "start under memcheck");
            sleep_ms(2000);
            expect(quit_with_y(), "quit with Y under memcheck");
        } else if (cycle % 3 == 2) {
            write_highscores(p.dir(), unbeatable);
            expect(play_until_over(false), "game over under memcheck");
            expect(leave_game_over(), "leave game over under memcheck");
        } else {
            write_highscores(p.dir(), beaten_by_any);
            expect(play_until_over(true), "name entry under memcheck");
            expect(enter_name(), "enter a name under memcheck");
        }
        say("  memcheck cycle %d done (%.0f s)", cycle, now_s() - t0);
    }
    exit_game(p);
    patience = 1;

    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t leak_summary = text.rfind("LEAK SUMMARY:");
    if (leak_summary == std::string::npos)
        give_up("memcheck wrote no leak summary into " + log);
    auto figure = [&](const std::string &label) -> std::string {
        size_t at = text.find(label, leak_summary);
        if (at == std::string::npos)
            return "0 bytes in 0 blocks";
        size_t end = text.find('\n', at);
        std::string s = text.substr(at + label.size(), end - at - label.size());
        s.erase(0, s.find_first_not_of(" "));
        return s;
    };
    std::string definite = figure("definitely lost:");
    std::string indirect = figure("indirectly lost:");
    std::string possible = figure("possibly lost:");
    std::string errors = figure("ERROR SUMMARY:");

    /* Each loss record shown, with the stack of its allocation: those made
     * inside the sound library on its own behalf (its configuration,
     * read when the sound is set up), and any other, listed by its first
     * frames. */
    int records = 0, sound_library_records = 0;
    std::vector<std::string> other_records;
    const std::string marker = " in loss record ";
    for (size_t at = text.find(marker); at != std::string::npos;) {
        size_t next = text.find(marker, at + 1);
        size_t line_start = text.rfind('\n', at) + 1;
        std::string record = text.substr(line_start, (next == std::string::npos ? text.size() : next) - line_start);
        records++;
        if (record.find("libasound") != std::string::npos) {
            sound_library_records++;
        } else {
            std::istringstream lines(record);
            std::string first, line;
            for (int n = 0; n < 6 && std::getline(lines, line); n++)
                first += "\n      " + line;
            other_records.push_back(first);
        }
        at = next;
    }
    out.lines.push_back("memcheck over " + std::to_string(config.memcheck_cycles) +
                        " game cycles (one left with Y, one to game over, one with a name "
                        "entered; then EXIT), no suppressions: definitely lost " + definite +
                        "; indirectly lost " + indirect + "; possibly lost " + possible +
                        "; errors: " + errors);
    out.lines.push_back("  loss records: " + std::to_string(records) + ", of which " +
                        std::to_string(sound_library_records) +
                        " were allocated inside the sound library (ALSA) by install_sound");
    for (const std::string &r : other_records)
        out.lines.push_back("  other loss record:" + r);
    out.lines.push_back("  memcheck log: " + log);
    if (definite.rfind("0 bytes", 0) != 0)
        out.misses.push_back("memcheck found definitely lost bytes");
}

/* ---- the report -------------------------------------------------------- */

/* The threads' shares, the timers installed, and how busy the rest of
 * the machine was. */
void print_details(const std::string &name)
{
    for (auto &[role, s] : out.threads[name])
        std::printf("    %-42s %s%% of a core, %s wake-ups a second\n", role.c_str(),
                    s.text("%.2f").c_str(), out.wakeups[name][role].text("%.0f").c_str());
    for (const std::string &t : out.timers[name])
        std::printf("    timer: %s\n", t.c_str());
    double worst = std::max(0.0, out.others[name].max());
    std::printf("    %-42s %.1f%% of a core at most%s\n", "the rest of the machine", worst,
                worst > others_limit ? ": TAKEN UNDER LOAD" : "");
    if (worst > others_limit)
        out.misses.push_back(name + ": measured while other programs were busy");
}

void print_report()
{
    std::printf("\n== Frames (whole process; probe's counts and processor clock)\n");
    for (const std::string &name : out.order) {
        if (!out.fps.count(name))
            continue;
        std::printf("%-46s %s fps, %s ms per frame\n", name.c_str(),
                    out.fps[name].text("%.2f").c_str(), out.cpu_frame[name].text("%.3f").c_str());
        std::printf("    %-42s %s\n", "graphics driver", out.drivers[name].c_str());
        print_details(name);
    }
    std::printf("\n== Still screens (whole process; /proc utime + stime)\n");
    for (const std::string &name : out.order) {
        if (out.fps.count(name))
            continue;
        std::printf("%-46s %s%% of a core\n", name.c_str(), out.cpu_still[name].text("%.2f").c_str());
        print_details(name);
    }

    std::printf("\n== Against the targets\n");
    auto ratio = [&](const char *what, const std::string &game, const std::string &ref,
                     std::map<std::string, series> &m, double limit, bool at_least) {
        if (!m.count(game) || !m.count(ref))
            return;
        double r = m[game].median() / m[ref].median();
        bool ok = at_least ? r >= limit : r <= limit;
        std::printf("%-76s %.2f x (target %s %.2f x): %s\n",
                    (std::string(what) + ", " + game.substr(6) + " / " + ref).c_str(), r,
                    at_least ? "at least" : "at most", limit, ok ? "met" : "NOT MET");
        if (!ok)
            out.misses.push_back(std::string(what) + " of the " + game.substr(6) + " against the " + ref);
    };
    /* Against the bare reference, and against the reference whose timers
     * wake the library's timer thread as often as the game's do: on the X11
     * driver that thread also paces the emulated retrace, so the second is
     * the like-for-like comparison. Both must be met. */
    const std::pair<const char *, const char *> loops[] = {
        {"game: title menu", "reference with the menu's timer"},
        {"game: play loop", "reference with the play timers"},
    };
    for (auto &[loop, matched] : loops) {
        for (const char *ref : {"reference", matched}) {
            ratio("frames per second", loop, ref, out.fps, 0.98, true);
            ratio("processor time per frame", loop, ref, out.cpu_frame, 1.25, false);
        }
    }
    for (const std::string &name : out.order) {
        if (out.fps.count(name) || name.rfind("game: ", 0) != 0)
            continue;
        double worst = out.cpu_still[name].max();
        bool ok = worst < 1.0;
        std::printf("%-76s %.2f%% at worst (target under 1%%): %s\n",
                    ("processor use, " + name.substr(6)).c_str(), worst, ok ? "met" : "NOT MET");
        if (!ok)
            out.misses.push_back("processor use of the still screen " + name.substr(6));
    }
    for (const std::string &l : out.lines)
        std::printf("%s\n", l.c_str());
    if (!out.misses.empty()) {
        std::printf("\nNot met:\n");
        for (const std::string &m : out.misses)
            std::printf("  - %s\n", m.c_str());
    }
    std::fflush(stdout);
}

bool phase(const char *name)
{
    return std::find(config.phases.begin(), config.phases.end(), name) != config.phases.end();
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--quick") {
            config.frame_runs = 1;
            config.frame_seconds = 4;
            config.play_seconds = 4;
            config.still_runs = 1;
            config.still_seconds = 5;
            config.cycles = 3;
            config.memcheck_cycles = 3;
            config.attempts = 1;
            config.quiet_wait = 5;
        } else if (a == "--phases" && i + 1 < argc) {
            config.phases.clear();
            std::istringstream in(argv[++i]);
            for (std::string p; std::getline(in, p, ',');)
                config.phases.push_back(p);
        } else {
            std::fprintf(stderr, "usage: bench_driver [--quick] [--phases frames,still,memory,memcheck]\n");
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    if (phase("frames")) {
        say("frames: the reference and the game's title menu and play loop, %d runs", config.frame_runs);
        for (int run = 0; run < config.frame_runs; run++) {
            for (auto &[kind, timers] : reference_kinds)
                run_reference("reference" + kind, false, timers);
            run_game_frames();
        }
    }
    if (phase("still")) {
        say("still screens: %d runs of %.0f s windows", config.still_runs, config.still_seconds);
        for (int run = 0; run < config.still_runs; run++) {
            for (auto &[kind, timers] : reference_kinds)
                run_reference("reference, still" + kind, true, timers);
            run_game_still();
        }
    }
    if (phase("memory")) {
        say("memory: %d game cycles", config.cycles);
        run_memory();
    }
    if (phase("memcheck")) {
        say("memcheck: %d game cycles under valgrind", config.memcheck_cycles);
        run_memcheck();
    }
    print_report();
    std::string cleanup = "rm -rf '" + work_root() + "'";
    if (std::system(cleanup.c_str()) != 0)
        say("could not remove %s", work_root().c_str());
    return 0;
}
