// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sound.cpp: the library's sound started for the game: the drivers tried
 * in turn, ALSA's own messages kept quiet, the buffer the game asks for.
 */
#include "devices/sound.h"

#include <alsa/asoundlib.h>
#include <allegro.h>

#include <cstdio>
#include <string>

#include "data/data_paths.h"
#include "devices/sound_thread.h"

namespace
{

/* ALSA reports every device it fails to open on standard error, some 25
 * lines on a machine without sound; the game says it once, in its own
 * words, below. */
void ignore_alsa_message(const char *, int, const char *, int, const char *, ...) {}

void quiet_sound_library()
{
    snd_lib_error_set_handler(ignore_alsa_message);
}

/* The library's ALSA driver keeps its buffer full and every sample
 * started is heard only once the buffer ahead of it has played: with its
 * own choice, five periods of 1024 frames (some 116 ms at 44.1 kHz), the
 * confirm sound would come over a tenth of a second after Enter. The game
 * asks for two periods of 512 frames instead (some 23 ms), each setting
 * only where the player's allegro.cfg leaves it out: a setting of the
 * player's is kept. Its background thread writes at most one period each
 * time it runs, every 10 ms or so, so a period of fewer frames than that
 * plays for could never be kept filled (256 frames ran dry all the time in
 * the benchmark), and with a third period the sound came some 12 ms later.
 * So short a buffer holds only with the thread at real-time priority.
 * The request lies over the player's configuration in memory only, so no
 * file of the player's is written. */
const char small_fragsize[] = "512";
const char small_numfrags[] = "2";

/* At ordinary priority the thread that fills the buffer waits behind
 * every other busy program, and a buffer of a few tens of milliseconds
 * runs dry under load. Where the game may not raise that thread
 * (sound_thread.h) it asks for four periods of 1024 frames instead (some
 * 93 ms): in the benchmark's title music under two busy loops at ordinary
 * priority, three such periods left runs of silence of up to 171 ms where
 * four left runs of 21 ms at most, at the cost of the key's sound coming
 * some 110 ms after its key. */
const char larger_fragsize[] = "1024";
const char larger_numfrags[] = "4";

/* Said once a run, whichever of the two lines says it. */
bool silence_said = false;

/* One line, once a run, where the library found no sound device to play
 * on and the player did not ask for silence (digi_card = 0 under [sound]
 * in allegro.cfg). */
void say_if_silent()
{
    if (silence_said || !digi_driver || digi_driver->id != DIGI_NONE ||
        get_config_id("sound", "digi_card", DIGI_AUTODETECT) == DIGI_NONE)
        return;
    silence_said = true;
    std::fprintf(stderr, "quadfall: no sound device was found; playing in silence (does 'aplay -l' "
                         "list your card? ALSA's default device is set in ~/.asoundrc or "
                         "/etc/asound.conf)\n");
}

/* Asks for a buffer of `numfrags` periods of `fragsize` frames, each
 * setting only where the player's allegro.cfg leaves it out; and for the
 * installed game's patch set. */
void ask_for_sound_buffer(const char *fragsize, const char *numfrags)
{
    /* The player's settings as they are, without a request made before. */
    override_config_data(nullptr, 0);
    std::string settings = "[sound]\n";
    if (!get_config_string("sound", "alsa_fragsize", nullptr))
        settings += std::string("alsa_fragsize = ") + fragsize + "\n";
    if (!get_config_string("sound", "alsa_numfrags", nullptr))
        settings += std::string("alsa_numfrags = ") + numfrags + "\n";
    /* The software MIDI player looks for its patch set beside the binary,
     * unless the library's set-up names one; the installed game names its
     * own in the data folder, where the player's set-up names none. It goes
     * into the same request, the library keeping only one. */
    if (data_in_own_folder() && !get_config_string("sound", "patches", nullptr))
        settings += "patches = " + data_path("patches.dat") + "\n";
    override_config_data(settings.c_str(), static_cast<int>(settings.size()));
}

/* The library's sound with the software MIDI player where its patch set is
 * found and digital sound works, or with its own choice of MIDI driver, or
 * with no music; 0, or -1 where none of them starts. */
int install_game_sound()
{
    if (install_sound(DIGI_AUTODETECT, MIDI_DIGMID, nullptr) == 0 ||
        install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) == 0 ||
        install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0)
        return 0;
    return -1;
}

/* The sound installed again, with the larger buffer, where it plays
 * through ALSA and the thread that fills its buffer runs at ordinary
 * priority; unless the player's allegro.cfg sets both settings. */
void take_larger_buffer()
{
    if (!digi_driver || digi_driver->id != DIGI_ALSA)
        return;
    const int fragsize = get_config_int("sound", "alsa_fragsize", 0);
    const int numfrags = get_config_int("sound", "alsa_numfrags", 0);
    ask_for_larger_sound_buffer();
    if (get_config_int("sound", "alsa_fragsize", 0) == fragsize &&
        get_config_int("sound", "alsa_numfrags", 0) == numfrags)
        return;
    remove_sound();
    if (install_game_sound() == 0)
        return;
    /* Where the larger buffer cannot be had, the small one. */
    ask_for_small_sound_buffer();
    if (install_game_sound() != 0)
        install_sound(DIGI_NONE, MIDI_NONE, nullptr);
}

} // namespace

void ask_for_small_sound_buffer()
{
    ask_for_sound_buffer(small_fragsize, small_numfrags);
}

void ask_for_larger_sound_buffer()
{
    ask_for_sound_buffer(larger_fragsize, larger_numfrags);
}

/* Sound with the software MIDI player where its patch set is found and
 * digital sound works, so the music is heard on an ordinary desktop (the
 * library's detection may pick a raw MIDI port that plays nothing); the
 * library's own choice of MIDI driver otherwise. Without a sound device
 * the detected software player cannot start for want of digital voices,
 * and the game goes on without music rather than not at all. Where the
 * library is set up to use only drivers that cannot open (a sound card
 * named in its allegro.cfg that is not there), detection fails outright;
 * the game then goes on in silence, and says so once on standard error.
 * Where detection finds no device at all it settles on the library's
 * silent driver without a word; the game says that too, once, with what
 * to check, unless the player's allegro.cfg asks for silence itself. */
int setup_sound()
{
    quiet_sound_library();
    ask_for_small_sound_buffer();
    if (install_game_sound() == 0) {
        /* From the second cycle on, sound is installed and stays as the
         * first cycle left it. */
        static bool settled = false;
        if (!settled) {
            settled = true;
            if (!raise_sound_thread())
                take_larger_buffer();
            say_if_silent();
        }
        return 0;
    }
    std::fprintf(stderr, "quadfall: no sound device could be opened (%s); playing in silence\n",
                 allegro_error);
    silence_said = true;
    return install_sound(DIGI_NONE, MIDI_NONE, nullptr);
}
