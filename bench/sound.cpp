// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound.cpp: what a key sounds like, and when, and the title music under
 * load, heard from outside the game.
 *
 * A sound server of its own (PipeWire with its session manager and its
 * PulseAudio service, on a private D-Bus bus and in a private runtime
 * folder) with a null sink as the default; the game plays through ALSA's
 * default device, which the pipewire-alsa package sends to that server,
 * and the sink's monitor is recorded with parec. Each fragment is stamped
 * when it arrives; the recording's clock is placed on the steady clock by
 * the fragment that arrived soonest after its sound within a second of the
 * sound measured, so the recorder's own delay adds at most that fragment's
 * lateness. The recorder asks for 20 ms: the server runs every stream at
 * the pace of the quickest that any of its programs asks for, and a
 * recorder that asked for less than the game does (2 ms gave 256 frames,
 * 5.3 ms, against the game's 512) would make the game's sound go out at a
 * pace no desktop gives it, each of its cycles a chance for a gap.
 */
#include "sound.h"

#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../tests/support/temp_dir.h"
#include "bench.h"
#include "cycle.h"
#include "latency.h"
#include "play.h"
#include "realtime_kit_service.h"
#include "report.h"
#include "screen_checks.h"

extern char **environ;

using namespace e2e;

namespace bench
{

namespace
{

/* The programs of the sound server running now: a run that gives up ends
 * without unwinding, and they must not outlive it. */
std::set<pid_t> running_children;

void stop_running_children()
{
    for (pid_t p : running_children)
        kill(p, SIGKILL);
}

/* A program started with its own environment, stopped when it goes, or
 * when the benchmark ends. */
class child
{
  public:
    child(const std::vector<std::string> &argv, const std::vector<std::string> &env,
          int stdout_fd = -1)
    {
        std::vector<char *> a, e;
        for (const std::string &s : argv)
            a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        std::vector<std::string> all_env;
        for (char **p = environ; *p; p++)
            all_env.push_back(*p);
        for (const std::string &s : env) {
            const std::string key = s.substr(0, s.find('=') + 1);
            all_env.erase(
                std::remove_if(all_env.begin(), all_env.end(),
                               [&](const std::string &x) { return x.rfind(key, 0) == 0; }),
                all_env.end());
            all_env.push_back(s);
        }
        for (const std::string &s : all_env)
            e.push_back(const_cast<char *>(s.c_str()));
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdout_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, a[0], &actions, nullptr, a.data(), e.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        static const bool stop_at_exit = std::atexit(stop_running_children) == 0;
        (void)stop_at_exit;
        if (pid_ > 0)
            running_children.insert(pid_);
    }
    ~child()
    {
        if (pid_ <= 0)
            return;
        running_children.erase(pid_);
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; i++)
            usleep(10000);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    child(const child &) = delete;
    child &operator=(const child &) = delete;
    bool started() const
    {
        return pid_ > 0;
    }

  private:
    pid_t pid_ = -1;
};

/* Runs a command to its end; true on status 0. */
bool run(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    std::vector<char *> a;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &s : env)
            putenv(strdup(s.c_str()));
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr int record_rate = 48000;

/* `argv` run as the ordinary user, with no real-time limit of its own. */
std::vector<std::string> as_user(std::vector<std::string> argv)
{
    std::vector<std::string> out = run_as(the_ordinary_user());
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

/* The private sound server: D-Bus, PipeWire, its session manager and its
 * PulseAudio service, a null sink as the default, and its monitor
 * recorded from the moment the server is up. Every program of it runs as
 * the ordinary user, as a desktop's do, with the system bus `system_bus`
 * (a DBUS_SYSTEM_BUS_ADDRESS setting): PipeWire takes its real-time
 * threads from RTKit where RTKit is on that bus, as on a desktop. */
class sound_server
{
  public:
    explicit sound_server(const std::string &system_bus)
    {
        const std::string dir = runtime_.path();
        const ordinary_user user = the_ordinary_user();
        if (chown(dir.c_str(), user.uid, user.gid) != 0)
            give_up("the sound server's runtime folder could not be given to " + user.name);
        env_ = {"XDG_RUNTIME_DIR=" + dir,
                "PIPEWIRE_RUNTIME_DIR=" + dir,
                "PULSE_RUNTIME_PATH=" + dir + "/pulse",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/bus",
                "PULSE_SERVER=unix:" + dir + "/pulse/native",
                system_bus};
        /* The server's own programs keep their state in the runtime
         * folder; the game has a HOME of its own. */
        const std::vector<std::string> own = with_home(dir);
        bus_ = std::make_unique<child>(as_user({"dbus-daemon", "--session", "--nofork",
                                                "--address=unix:path=" + dir + "/bus"}),
                                       own);
        wait_until([&] { return access((dir + "/bus").c_str(), F_OK) == 0; }, 5000);
        pipewire_ = std::make_unique<child>(as_user({"pipewire"}), own);
        wait_until([&] { return access((dir + "/pipewire-0").c_str(), F_OK) == 0; }, 5000);
        session_ = std::make_unique<child>(as_user({"wireplumber"}), own);
        pulse_ = std::make_unique<child>(as_user({"pipewire-pulse"}), own);
        if (!wait_until([&] { return run(as_user({"pactl", "info"}), own); }, 10000))
            give_up("the private sound server did not start (pipewire, wireplumber, "
                    "pipewire-pulse, dbus)");
        /* The server answers before its session manager is ready. */
        if (!wait_until(
                [&] {
                    return run(as_user({"pactl", "load-module", "module-null-sink",
                                        "sink_name=bench_sink", "rate=48000", "channels=2"}),
                               own);
                },
                10000) ||
            !wait_until(
                [&] {
                    return run(as_user({"pactl", "set-default-sink", "bench_sink"}), own);
                },
                10000))
            give_up("the private sound server took no null sink");
        start_recording();
    }
    ~sound_server()
    {
        stop_ = true;
        recorder_.reset();
        if (reader_.joinable())
            reader_.join();
        if (pipe_[0] >= 0)
            close(pipe_[0]);
        pulse_.reset();
        session_.reset();
        pipewire_.reset();
        bus_.reset();
    }

    const std::vector<std::string> &env() const
    {
        return env_;
    }

  private:
    /* The settings of env_, and HOME in the runtime folder. */
    std::vector<std::string> with_home(const std::string &dir) const
    {
        std::vector<std::string> e = env_;
        e.push_back("HOME=" + dir);
        return e;
    }

  public:
    /* Frames recorded so far. */
    long frames()
    {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<long>(samples_.size() / 2);
    }

    /* The first frame from `from` on that is not silent (a channel beyond
     * `level`), or -1. */
    long first_sound(long from, int level)
    {
        std::lock_guard<std::mutex> g(lock_);
        for (size_t i = static_cast<size_t>(from) * 2; i < samples_.size(); i++)
            if (std::abs(samples_[i]) > level)
                return static_cast<long>(i / 2);
        return -1;
    }

    /* Whether the last `n` frames recorded are silent (no channel beyond
     * `level`). */
    bool silent_for(long n, int level)
    {
        std::lock_guard<std::mutex> g(lock_);
        if (static_cast<long>(samples_.size()) < n * 2)
            return false;
        for (size_t i = samples_.size() - static_cast<size_t>(n) * 2; i < samples_.size(); i++)
            if (std::abs(samples_[i]) > level)
                return false;
        return true;
    }

    /* The steady clock's time of recorded frame `f`: the recording's clock
     * placed by the fragment that came soonest after its sound, among those
     * of the second around it (a server that falls behind under load loses
     * time, and the count of frames no longer follows the clock). */
    double time_of(long f)
    {
        std::lock_guard<std::mutex> g(lock_);
        double offset = INFINITY;
        for (auto [end_frame, t] : arrivals_)
            if (std::labs(end_frame - f) <= record_rate)
                offset = std::min(offset, t - static_cast<double>(end_frame) / record_rate);
        return offset + static_cast<double>(f) / record_rate;
    }

    /* Frames from..to, both channels. */
    std::vector<int16_t> take(long from, long to)
    {
        std::lock_guard<std::mutex> g(lock_);
        to = std::min<long>(to, static_cast<long>(samples_.size() / 2));
        if (from >= to)
            return {};
        return std::vector<int16_t>(samples_.begin() + from * 2, samples_.begin() + to * 2);
    }

  private:
    void start_recording()
    {
        if (pipe(pipe_) != 0)
            give_up("no pipe for the recorder");
        recorder_ = std::make_unique<child>(
            as_user({"parec", "-d", "bench_sink.monitor", "--raw", "--format=s16le", "--rate=48000",
                     "--channels=2", "--latency-msec=20"}),
            with_home(runtime_.path()), pipe_[1]);
        close(pipe_[1]);
        reader_ = std::thread([this] {
            char buf[4096];
            std::vector<char> carry;
            while (!stop_) {
                ssize_t n = ::read(pipe_[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                const double t = now_s();
                carry.insert(carry.end(), buf, buf + n);
                size_t whole = carry.size() / 4 * 4;
                std::lock_guard<std::mutex> g(lock_);
                for (size_t i = 0; i < whole; i += 2) {
                    int16_t v;
                    std::memcpy(&v, carry.data() + i, 2);
                    samples_.push_back(v);
                }
                carry.erase(carry.begin(), carry.begin() + static_cast<long>(whole));
                arrivals_.push_back({static_cast<long>(samples_.size() / 2), t});
            }
        });
        if (!wait_until([&] { return frames() > record_rate / 10; }, 10000))
            give_up("the sink's monitor could not be recorded (parec)");
    }

    files::temp_dir runtime_{"sound"};
    std::vector<std::string> env_;
    std::unique_ptr<child> bus_, pipewire_, session_, pulse_, recorder_;
    int pipe_[2] = {-1, -1};
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<int16_t> samples_;
    std::vector<std::pair<long, double>> arrivals_;
};

/* The game run as the ordinary user, in a HOME of that user's: an ALSA
 * set-up that leaves the default device as the system has it (PipeWire's)
 * and, where the run names one, the library's sound buffer in allegro.cfg,
 * as a player would set it. */
void on_sound_server(game::options &o, const sound_server &server, const files::temp_dir &home)
{
    const ordinary_user user = the_ordinary_user();
    home.write(".asoundrc", "# ALSA's default device as the system sets it\n");
    /* An allegro.cfg of the player's own, even where it sets nothing, so
     * that the game is not given the silent one a test's game gets. */
    std::string allegro_cfg = "# the library's own sound set-up\n";
    if (!config.sound_buffer.empty()) {
        const size_t x = config.sound_buffer.find('x');
        allegro_cfg = "[sound]\nalsa_fragsize = " + config.sound_buffer.substr(0, x) +
                      "\nalsa_numfrags = " + config.sound_buffer.substr(x + 1) + "\n";
    }
    home.write("allegro.cfg", allegro_cfg);
    for (const std::string &f : {home.path(), home / ".asoundrc", home / "allegro.cfg"})
        if (chown(f.c_str(), user.uid, user.gid) != 0)
            give_up("the game's HOME could not be given to " + user.name);
    o.env.push_back("HOME=" + home.path());
    for (const std::string &e : server.env())
        o.env.push_back(e);
    o.command_prefix = run_as(user);
    o.prepare = [user](const std::string &dir) {
        if (chown(dir.c_str(), user.uid, user.gid) != 0)
            give_up("the game's folder could not be given to " + user.name);
    };
}

/* From the title menu with the music on: OPTIONS, Down to MUSIC, Right,
 * Escape; the pointer left at OPTIONS. */
void music_off()
{
    expect(choose_menu_entry(1), "OPTIONS");
    expect(wait_until([] { return options_shown(grab_screen()); }, 10000), "the options");
    tap(XK_Down);
    sleep_ms(100);
    tap(XK_Right);
    sleep_ms(400);
    expect(tap_until(XK_Escape, [] { return main_menu_at(1); }), "back at the menu");
}

/* The machine's own stalls: on each processor a thread at the highest
 * real-time priority wakes every millisecond and notes every wake-up that
 * came over 5 ms late. A virtual machine's processor can stop for tens of
 * milliseconds (seen here idle as well as under load, with the highest
 * priority), and no program's sound goes on through that: the runs of
 * silence that such a stall explains are told apart from the others. */
class stall_watch
{
  public:
    stall_watch()
    {
        const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < cpus; cpu++)
            threads_.emplace_back([this, cpu] { watch(static_cast<int>(cpu)); });
    }
    ~stall_watch()
    {
        stop_ = true;
        for (std::thread &t : threads_)
            t.join();
    }

    /* Whether every thread got the real-time priority it asked for. */
    bool realtime() const
    {
        return realtime_;
    }

    /* The stalls seen so far: the time a wake-up was due and the time it
     * came, on the steady clock. */
    std::vector<std::pair<double, double>> stalls()
    {
        std::lock_guard<std::mutex> g(lock_);
        return stalls_;
    }

  private:
    void watch(int cpu)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        sched_param p{};
        p.sched_priority = sched_get_priority_max(SCHED_FIFO);
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) != 0)
            realtime_ = false;
        using clock = std::chrono::steady_clock;
        clock::time_point due = clock::now();
        while (!stop_) {
            due += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(due);
            const clock::time_point came = clock::now();
            if (came - due > std::chrono::milliseconds(5)) {
                std::lock_guard<std::mutex> g(lock_);
                stalls_.push_back({std::chrono::duration<double>(due.time_since_epoch()).count(),
                                   std::chrono::duration<double>(came.time_since_epoch()).count()});
            }
            if (came - due > std::chrono::milliseconds(1))
                due = came;
        }
    }

    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false}, realtime_{true};
    std::mutex lock_;
    std::vector<std::pair<double, double>> stalls_;
};

/* The share of [from, to] within the stalls `stalls` (due, came), each
 * stretched by `before` seconds ahead of its start and `after` past its
 * end. */
double share_covered(std::vector<std::pair<double, double>> stalls, double before, double after,
                     double from, double to)
{
    if (to <= from)
        return 0;
    std::sort(stalls.begin(), stalls.end());
    double covered = 0, reach = from;
    for (auto [due, came] : stalls) {
        const double a = std::max(due - before, reach), b = std::min(came + after, to);
        if (b > a)
            covered += b - a;
        reach = std::max(reach, b);
    }
    return covered / (to - from);
}

/* The chance that at least `k` of `n` independent events of chance `p`
 * each happen. */
double chance_of_at_least(long k, long n, double p)
{
    if (k <= 0)
        return 1;
    if (p <= 0)
        return 0;
    if (p >= 1)
        return 1;
    double sum = 0;
    for (long i = k; i <= n; i++)
        sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) +
                        i * std::log(p) + (n - i) * std::log1p(-p));
    return std::min(1.0, sum);
}

} // namespace

void key_to_sound(const std::string &name, game::options o, int samples,
                  const std::string &system_bus)
{
    sound_server server(system_bus);
    files::temp_dir home("home");
    on_sound_server(o, server, home);
    game g(o);
    expect(wait_for_title_menu(), "title menu on the sound server");
    music_off();
    const std::string what = name + "confirm sample, Enter on OPTIONS";
    for (int i = 0; i < samples; i++) {
        sleep_ms(random_ms(300, 500));
        /* The last sound (the menu's, after Escape) has died away: what is
         * heard from now on is the key's. */
        if (!wait_until([&] { return server.silent_for(record_rate / 10, 64); }, 3000))
            give_up("the sound server's recording never fell silent between the keys");
        const long from = server.frames();
        const double t0 = now_s();
        key_down(XK_Return);
        long at = -1;
        wait_until([&] { return (at = server.first_sound(from, 64)) >= 0; }, 2000);
        key_up(XK_Return);
        if (at < 0)
            add_miss(what);
        else
            add_delay(what, (server.time_of(at) - t0) * 1000.0);
        /* A game that does not come back to the menu ends the samples,
         * not the run: what it gave is kept, and the screen shows why. */
        if (!wait_until([] { return options_shown(grab_screen()); }, 10000)) {
            save_screenshot("bench-sound-" + std::to_string(i) + "-no-options");
            add_miss(what);
            break;
        }
        if (!tap_until(XK_Escape, [] { return main_menu_at(1); })) {
            save_screenshot("bench-sound-" + std::to_string(i) + "-not-back");
            add_miss(what);
            break;
        }
    }
    if (!main_menu_at(1) || !exit_game(g))
        out.misses.push_back(name + "the game did not end cleanly after the confirm samples");
}

void music_under_load(const std::string &name, game::options o, double seconds,
                      const std::string &system_bus)
{
    sound_server server(system_bus);
    files::temp_dir home("home");
    on_sound_server(o, server, home);
    game g(o);
    expect(wait_for_title_menu(), "title menu on the sound server");
    stall_watch machine;
    /* Two busy loops, one for each core. */
    std::vector<pid_t> busy;
    for (int i = 0; i < 2; i++) {
        pid_t p = fork();
        if (p == 0) {
            for (volatile unsigned long n = 0;; n++) {
            }
        }
        busy.push_back(p);
    }
    const long from = server.frames();
    sleep_ms(static_cast<int>(seconds * 1000));
    const long to = server.frames();
    for (pid_t p : busy) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    expect(choose_menu_entry(5), "EXIT");
    g.wait_exit(10000);
    if (!g.stderr_text().empty())
        say("  the game said: %s", g.stderr_text().c_str());

    /* Runs of digital silence between the first and the last sound. */
    std::vector<int16_t> s = server.take(from, to);
    const long n = static_cast<long>(s.size() / 2);
    long first = -1, last = -1;
    for (long i = 0; i < n; i++)
        if (s[2 * i] != 0 || s[2 * i + 1] != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    /* A run is the machine's when one of its processors stood still over
     * 5 ms (a wake-up of the watch that late) from 50 ms before the run
     * began to its end: the game's buffer holds some 23 ms with its
     * thread real-time, so its silence may begin that long after its
     * threads stopped (with its larger buffer at ordinary priority, a run
     * that begins later counts as the game's). */
    const double t_from = server.time_of(from), t_to = server.time_of(to);
    std::vector<std::pair<double, double>> stalls;
    double longest_stall = 0;
    for (auto [due, came] : machine.stalls())
        if (came > t_from && due < t_to) {
            stalls.push_back({due, came});
            longest_stall = std::max(longest_stall, came - due);
        }
    long longest = 0, over_5ms = 0, machines = 0, run_len = 0;
    for (long i = std::max(first, 0L); i <= last; i++) {
        if (s[2 * i] == 0 && s[2 * i + 1] == 0) {
            run_len++;
            continue;
        }
        longest = std::max(longest, run_len);
        if (run_len > record_rate / 200) {
            over_5ms++;
            const double t0 = server.time_of(from + i - run_len), t1 = server.time_of(from + i);
            if (machine.realtime() && std::any_of(stalls.begin(), stalls.end(), [&](auto st) {
                    return st.second > t0 - 0.05 && st.first < t1;
                }))
                machines++;
        }
        run_len = 0;
    }
    /* A run beginning at any moment within a stall or the 50 ms after it
     * (or as long as the run before it) counts as the machine's: where the
     * stalls crowd, that is most of the minute, and a run would be counted
     * so by chance. The chance that as many runs as were counted, or more,
     * fell there by chance (taking every run as long as the longest) tells
     * whether the recording can tell the game's silences from the
     * machine's at all. */
    const double covered =
        share_covered(stalls, static_cast<double>(longest) / record_rate, 0.05, t_from, t_to);
    const double by_chance = chance_of_at_least(machines, over_5ms, covered);
    const bool told_apart = machines == 0 || by_chance < 0.01;
    char chance[160] = "";
    if (machines > 0)
        std::snprintf(chance, sizeof chance, ", so that as many runs fall there by chance %.2g%%%s",
                      100.0 * by_chance, told_apart ? "" : ": not told apart");
    char b[1024];
    std::snprintf(
        b, sizeof b,
        "%stitle music, %.0f s recorded while two busy loops held both cores: %s; "
        "the longest run of digital silence inside the tune %.1f ms, runs over 5 ms: %ld, "
        "%ld of them while the machine stood still (%s: %zu wake-ups over 5 ms late, "
        "the longest %.1f ms; they and the 50 ms after them cover %.1f%% of the "
        "recording%s)",
        name.c_str(), static_cast<double>(n) / record_rate,
        first < 0 ? "NO SOUND" : "sound throughout", 1000.0 * longest / record_rate, over_5ms,
        machines,
        machine.realtime() ? "a real-time watch on each processor"
                           : "the watch had no real-time priority, no run counted as the "
                             "machine's",
        stalls.size(), 1000.0 * longest_stall, 100.0 * covered, chance);
    add_note(b);
    if (first < 0)
        out.misses.push_back(name + "title music: nothing heard under load");
    else if (over_5ms > machines)
        out.misses.push_back(name + "title music: gaps of digital silence over 5 ms under load, "
                                    "not while the machine stood still");
    else if (!told_apart)
        out.misses.push_back(name + "title music: gaps of digital silence over 5 ms under load, "
                                    "the machine standing still so often that its stand-stills "
                                    "do not tell them apart");
}

} // namespace bench
