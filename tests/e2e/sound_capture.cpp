// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound_capture.cpp: the game's sound captured to a file through ALSA,
 * read back, and its threads' scheduling read from the kernel.
 *
 * The null device takes data as fast as it comes, so the library writes
 * one fragment each time its background thread runs and the capture runs
 * ahead of the clock: every claim is made about the part of the capture
 * written between two moments a test chooses, taken as the length of the
 * file at that moment.
 */
#include "sound_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e
{

namespace
{

/* ALSA's default device as the game sees it: a plug converting to the
 * capture's format, in front of the file plugin, in front of the null
 * device. */
const char alsa_setup[] = R"(pcm.!default {
  type plug
  slave { pcm "capture" format S16_LE rate 44100 channels 2 }
}
pcm.capture {
  type file
  slave.pcm "null"
  file "@FILE@"
  format "raw"
}
)";

/* The library's sound set-up: its ALSA driver, mixing 16-bit stereo at
 * the capture's rate. */
const char library_setup[] = R"([sound]
digi_card = ALSA
sound_freq = 44100
sound_bits = 16
sound_stereo = 1
)";

} // namespace

sound_capture::sound_capture() : file_(home_ / "capture.raw")
{
    std::string alsa = alsa_setup;
    alsa.replace(alsa.find("@FILE@"), 6, file_);
    home_.write(".asoundrc", alsa);
    home_.write("allegro.cfg", library_setup);
}

game::options sound_capture::game_options() const
{
    game::options o;
    o.env.push_back("HOME=" + home_.path());
    return o;
}

void sound_capture::hand_over(uid_t uid, gid_t gid) const
{
    for (const std::string &p : {home_.path(), home_ / ".asoundrc", home_ / "allegro.cfg"})
        if (chown(p.c_str(), uid, gid) != 0)
            std::fprintf(stderr, "cannot give %s to user %d\n", p.c_str(), static_cast<int>(uid));
}

long sound_capture::frames() const
{
    struct stat st;
    if (stat(file_.c_str(), &st) != 0)
        return 0;
    return static_cast<long>(st.st_size) / frame_bytes;
}

std::vector<frame> sound_capture::read(long from, long to) const
{
    std::vector<frame> out(static_cast<size_t>(std::max(0L, to - from)));
    std::ifstream in(file_, std::ios::binary);
    in.seekg(from * frame_bytes);
    std::vector<unsigned char> bytes(out.size() * frame_bytes);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.resize(static_cast<size_t>(in.gcount()) / frame_bytes);
    for (size_t i = 0; i < out.size(); i++) {
        const unsigned char *b = &bytes[i * frame_bytes];
        out[i].left = static_cast<int16_t>(b[0] | (b[1] << 8));
        out[i].right = static_cast<int16_t>(b[2] | (b[3] << 8));
    }
    return out;
}

int loudness(const frame &f)
{
    return std::max(std::abs(static_cast<int>(f.left)), std::abs(static_cast<int>(f.right)));
}

long first_sound(const std::vector<frame> &audio)
{
    for (size_t i = 0; i < audio.size(); i++)
        if (loudness(audio[i]) > quiet_level)
            return static_cast<long>(i);
    return -1;
}

long last_sound(const std::vector<frame> &audio)
{
    for (size_t i = audio.size(); i-- > 0;)
        if (loudness(audio[i]) > quiet_level)
            return static_cast<long>(i);
    return -1;
}

double sounding_share(const std::vector<frame> &audio)
{
    const long windows = static_cast<long>(audio.size()) / window_frames;
    if (windows == 0)
        return 0;
    long sounding = 0;
    for (long w = 0; w < windows; w++) {
        int peak = 0;
        for (long i = w * window_frames; i < (w + 1) * window_frames; i++)
            peak = std::max(peak, loudness(audio[i]));
        sounding += peak >= music_level;
    }
    return static_cast<double>(sounding) / windows;
}

double seconds(long frames)
{
    return static_cast<double>(frames) / capture_rate;
}

bool capture_grows(const sound_capture &c, long frames)
{
    const long start = c.frames();
    return wait_until([&] { return c.frames() >= start + frames; }, 10000);
}

std::vector<thread_schedule> threads_of(int pid)
{
    std::vector<thread_schedule> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return out;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        thread_schedule t;
        std::ifstream comm(tasks + "/" + e->d_name + "/comm");
        const pid_t tid = std::atoi(e->d_name);
        const int policy = sched_getscheduler(tid);
        sched_param param{};
        if (!std::getline(comm, t.name) || policy < 0 || sched_getparam(tid, &param) != 0)
            continue;
        t.policy = policy & ~SCHED_RESET_ON_FORK;
        t.reset_on_fork = (policy & SCHED_RESET_ON_FORK) != 0;
        t.priority = param.sched_priority;
        out.push_back(t);
    }
    closedir(dir);
    return out;
}

} // namespace e2e
