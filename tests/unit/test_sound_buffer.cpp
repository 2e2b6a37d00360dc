// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The sound buffer the game asks the library's ALSA driver for: two
 * periods of 512 frames where the player's allegro.cfg says nothing (four
 * of 1024 where the thread that fills it runs at ordinary priority), and
 * whatever the player's file sets where it sets it. Each case is a real
 * allegro.cfg read by the library, and the answer is read back through the
 * library's own settings, where its ALSA driver reads it.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <cctype>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "../support/temp_dir.h"
#include "devices/sound.h"
#include "game_display.h"

namespace
{

struct buffer_case {
    const char *name;
    const char *player_file; /* the player's allegro.cfg */
    int fragsize, numfrags;  /* what the library's ALSA driver is given */
};

const buffer_case cases[] = {
    {"no file", nullptr, 512, 2},
    {"a file without sound settings", "[graphics]\ngfx_card = 0\n", 512, 2},
    {"another driver's settings", "[sound]\ndigi_card = 0\nalsa_device = default\n", 512, 2},
    {"both set", "[sound]\nalsa_fragsize = 2048\nalsa_numfrags = 6\n", 2048, 6},
    {"the period only", "[sound]\nalsa_fragsize = 1024\n", 1024, 2},
    {"the count only", "[sound]\nalsa_numfrags = 8\n", 512, 8},
};

void PrintTo(const buffer_case &c, std::ostream *os)
{
    *os << c.name;
}

class SoundBuffer : public ::testing::TestWithParam<buffer_case>
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_game_display()) << "no X display for the game";
        push_config_state();
    }
    void TearDown() override
    {
        pop_config_state();
    }
};

TEST_P(SoundBuffer, IsTheSmallOneUnlessThePlayersFileSetsIt)
{
    const buffer_case &c = GetParam();
    files::temp_dir home("sound");
    const std::string path = home / "allegro.cfg";
    if (c.player_file)
        std::ofstream(path) << c.player_file;
    set_config_file(path.c_str());

    /* Asked twice, as every game cycle's set-up does: the second time must
     * not take the first request for the player's. */
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE("request " + std::to_string(round));
        ask_for_small_sound_buffer();
        EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), c.fragsize);
        EXPECT_EQ(get_config_int("sound", "alsa_numfrags", 0), c.numfrags);
    }
    /* The request lies over the player's file, never in it. */
    std::ifstream in(path);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, c.player_file ? c.player_file : "");
}

std::string case_name(const ::testing::TestParamInfo<buffer_case> &test)
{
    std::string n;
    for (const char *p = test.param.name; *p; p++)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            n += *p;
    return n;
}

INSTANTIATE_TEST_SUITE_P(Files, SoundBuffer, ::testing::ValuesIn(cases), case_name);

/* Where the thread that fills the buffer runs at ordinary priority, the
 * game asks for the larger buffer instead, after the small one: each
 * setting the player's file leaves out takes the larger value, and the
 * player's own settings are kept. */
const buffer_case larger_cases[] = {
    {"no file", nullptr, 1024, 4},
    {"another driver's settings", "[sound]\ndigi_card = 0\nalsa_device = default\n", 1024, 4},
    {"both set", "[sound]\nalsa_fragsize = 2048\nalsa_numfrags = 6\n", 2048, 6},
    {"the period only", "[sound]\nalsa_fragsize = 256\n", 256, 4},
    {"the count only", "[sound]\nalsa_numfrags = 8\n", 1024, 8},
};

class LargerSoundBuffer : public SoundBuffer
{
};

TEST_P(LargerSoundBuffer, ReplacesTheSmallOneUnlessThePlayersFileSetsIt)
{
    const buffer_case &c = GetParam();
    files::temp_dir home("sound");
    const std::string path = home / "allegro.cfg";
    if (c.player_file)
        std::ofstream(path) << c.player_file;
    set_config_file(path.c_str());

    ask_for_small_sound_buffer();
    ask_for_larger_sound_buffer();
    EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), c.fragsize);
    EXPECT_EQ(get_config_int("sound", "alsa_numfrags", 0), c.numfrags);
    std::ifstream in(path);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, c.player_file ? c.player_file : "");
}

INSTANTIATE_TEST_SUITE_P(Files, LargerSoundBuffer, ::testing::ValuesIn(larger_cases), case_name);

} // namespace
