// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound_capture.h: the game's sound as the tests hear it, and its threads
 * as the kernel schedules them. The game runs with HOME set to a temporary
 * folder whose .asoundrc sends ALSA's default device to a file (a plug
 * converting to 16-bit signed stereo at 44100 Hz, the file plugin storing
 * it raw in front of the null device) and whose allegro.cfg makes the
 * library take its ALSA driver.
 */
#ifndef SOUND_CAPTURE_H_INCLUDED
#define SOUND_CAPTURE_H_INCLUDED

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "../support/temp_dir.h"
#include "harness.h"

namespace e2e
{

constexpr int capture_rate = 44100; /* frames a second, as in the set-up files */
constexpr int frame_bytes = 4;      /* two channels of 16 bits */
/* A frame louder than this is sound; the mixer writes exact zeros when
 * nothing plays. */
constexpr int quiet_level = 16;
/* A window whose peak reaches this is clearly sounding music. */
constexpr int music_level = 500;
/* Windows of 50 ms of audio. */
constexpr long window_frames = capture_rate / 20;

struct frame {
    int16_t left, right;
};

/* A temporary HOME holding the sound set-up, and the capture it makes. */
class sound_capture
{
  public:
    sound_capture();

    /* Options that run the game with this HOME. */
    game::options game_options() const;

    /* Gives the HOME to the user `uid` (group `gid`), so that a game run
     * as that user reads its set-up and writes the capture there. */
    void hand_over(uid_t uid, gid_t gid) const;

    /* Whole frames written so far. */
    long frames() const;

    /* Frames [from, to) of the capture. */
    std::vector<frame> read(long from, long to) const;

  private:
    files::temp_dir home_{"audio"};
    std::string file_; /* the capture, in home_ */
};

int loudness(const frame &f);

/* Index of the first frame louder than quiet_level, or -1. */
long first_sound(const std::vector<frame> &audio);

/* Index of the last frame louder than quiet_level, or -1. */
long last_sound(const std::vector<frame> &audio);

/* Share of the whole 50 ms windows of `audio` whose peak reaches
 * music_level, 0..1. */
double sounding_share(const std::vector<frame> &audio);

/* Seconds of `frames` frames of the capture. */
double seconds(long frames);

/* Waits (10 s at most) until the capture has grown by at least `frames`
 * more, so that a stretch of it is long enough to judge. */
bool capture_grows(const sound_capture &c, long frames);

/* How the kernel schedules one thread of a process. */
struct thread_schedule {
    std::string name;
    int policy = -1; /* SCHED_OTHER, SCHED_FIFO, ... */
    bool reset_on_fork = false;
    int priority = -1;
};

/* The threads of process `pid`, as /proc and the kernel tell. */
std::vector<thread_schedule> threads_of(int pid);

} // namespace e2e

#endif
