// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * tunes.cpp: the tune reader and the MIDI file writer.
 */
#include "tunes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tunes
{
namespace
{

// A whole note is 1920 ticks, a dotted quarter 720 and a sixteenth 120; compile writes this value
// as the file's division.
constexpr int kTicksPerQuarter = 480;
// lay_out gives a voice on this channel no program change.
constexpr int kDrumChannel = 9; /* channel 10: the drum kit, no program */

// Filled by read_voice, where settings not given keep these defaults; channel and program arrive
// 1-based and are stored less one.
struct Voice {
    std::string name;
    int channel = 0; /* 0-based */
    int program = 0; /* 0-based */
    int volume = 100, pan = 64, velocity = 96;
    // token makes a note sound for its length less `gap`, but never for less than half its length.
    int gap = 24; /* ticks of silence before the next note */
    int hold = 0; /* longest note in ticks; 0 = as written */
};

// `tick` counts from the start of the note's bar; `length` is the sounding length after gap and
// hold.
struct Note {
    int tick, length, key, velocity;
};

// `bar_count` is the most bars any voice has reached; read_score checks at `end` that every voice
// reached it.
struct Section {
    std::map<std::string, std::vector<std::vector<Note>>> bars; /* per voice, bar, notes */
    int bar_count = 0;
};

struct Event {
    int tick;
    // The values are 0 for note-off, 1 for set-up, 2 for note-on and 3 for end-of-track, so a key
    // struck again at the tick where it ends is let go first and then sounds.
    int order; /* at one tick: note-offs, then set-up, then note-ons */
    std::vector<uint8_t> bytes;
};

class Parser
{
  public:
    explicit Parser(std::string file) : file_(std::move(file)) {}

    // The line is the last one given to set_line, 0 before any, as when the file cannot be opened.
    [[noreturn]] void fail(const std::string &what) const
    {
        throw std::runtime_error(file_ + ":" + std::to_string(line_) + ": " + what);
    }

    void set_line(int line)
    {
        line_ = line;
    }

    // std::stoi throws when no digits lead the text or the value overflows int; comparing `used`
    // with the size also rejects trailing text such as "4x".
    int number(const std::string &s, int lo, int hi) const
    {
        size_t used = 0;
        int v = 0;
        try {
            v = std::stoi(s, &used);
        } catch (const std::exception &) {
            fail("not a number: " + s);
        }
        if (used != s.size() || v < lo || v > hi)
            fail("expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                 ": " + s);
        return v;
    }

    int pitch(const std::string &s) const
    {
        static const std::map<std::string, int> drums = {
            {"kick", 36}, {"snare", 38}, {"clap", 39}, {"hat", 42}, {"pedal", 44},
            {"ohat", 46}, {"crash", 49}, {"ride", 51}, {"tom", 45}, {"hitom", 48},
        };
        // Drum names are looked up first, so none of them is read as a pitch.
        if (auto d = drums.find(s); d != drums.end())
            return d->second;
        // Semitones above C for each letter, so a and b sit above c in the same octave.
        static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; /* a b c d e f g */
        // The size check also guarantees that s[1] exists for the accidental test below.
        if (s.size() < 2 || s[0] < 'a' || s[0] > 'g')
            fail("bad note: " + s);
        int key = steps[s[0] - 'a'];
        size_t i = 1;
        // A 'b' is a flat only when more text follows it: "bb3" is B flat 3, while "cb" then fails
        // as a number.
        if (s[i] == '#')
            ++key, ++i;
        else if (s[i] == 'b' && i + 1 < s.size())
            --key, ++i;
        const int octave = number(s.substr(i), 0, 9);
        // Octave 4 is middle C's: c4 gives 0 + 12 * 5 = 60, and f#5 gives 6 + 72 = 78.
        key += 12 * (octave + 1);
        // Reachable within octaves 0 to 9: a9 is 9 + 120 = 129, and cb0 comes out at 11.
        if (key < 0 || key > 127)
            fail("note out of range: " + s);
        return key;
    }

    /* "e5:4." -> notes appended to `bar`, returns the length in ticks. */
    int token(const std::string &tok, int tick, const Voice &v, std::vector<Note> &bar) const
    {
        // The accent mark is taken off the end first and the dot second, so an accented dotted
        // quarter is written "e5:4.!".
        const size_t colon = tok.find(':');
        if (colon == std::string::npos)
            fail("missing length: " + tok);
        std::string len = tok.substr(colon + 1);
        int velocity = v.velocity;
        if (!len.empty() && len.back() == '!') {
            // The accent adds 18 to the voice's velocity, capped at the MIDI maximum of 127.
            velocity = std::min(127, velocity + 18);
            len.pop_back();
        }
        bool dotted = false;
        if (!len.empty() && len.back() == '.') {
            dotted = true;
            len.pop_back();
        }
        // The range check runs before the power-of-two check, so "3" is turned away by the second
        // and "32" by the first.
        const int division = number(len, 1, 16);
        if (division != 1 && division != 2 && division != 4 && division != 8 && division != 16)
            fail("length must be 1, 2, 4, 8 or 16: " + tok);
        // 1920 / division ticks; a dot adds half again: "8." gives 240 + 120 = 360.
        int ticks = kTicksPerQuarter * 4 / division;
        if (dotted)
            ticks += ticks / 2;

        const std::string notes = tok.substr(0, colon);
        // A rest only advances the caller's tick.
        if (notes == "r")
            return ticks;
        // With the default gap of 24 a quarter sounds 456 ticks; a gap of 100 on a sixteenth gives
        // max(20, 60) = 60. `hold` then caps the result.
        int sounding = std::max(ticks - v.gap, ticks / 2);
        if (v.hold > 0)
            sounding = std::min(sounding, v.hold);
        std::stringstream parts(notes);
        std::string part;
        // Every member of a '+' chord shares tick, length and velocity; an empty member, as in
        // "c4++e4", fails in pitch.
        while (std::getline(parts, part, '+'))
            bar.push_back({tick, sounding, pitch(part), velocity});
        return ticks;
    }

  private:
    std::string file_;
    int line_ = 0;
};

/* A comment starts with a '#' at the start of a word, so that sharps such
 * as f#5 are notes. */
std::string strip_comment(const std::string &line)
{
    // "f#5" keeps its '#', while "c4 #x" and "#x" are cut at the '#'.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
            return line.substr(0, i);
    return line;
}

std::vector<std::string> words(const std::string &line)
{
    std::stringstream ss(line);
    std::vector<std::string> out;
    for (std::string w; ss >> w;)
        out.push_back(w);
    return out;
}

// MIDI variable-length number: 7 bits a byte, most significant group first, the high bit set on
// every byte but the last. 480 gives 0x83 0x60; 0 gives one 0x00 byte.
void put_varlen(std::vector<uint8_t> &out, uint32_t v)
{
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7f;
    while (v >>= 7)
        buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7f));
    while (n)
        out.push_back(buf[--n]);
}

// Writes the low `bytes` bytes of v, most significant first.
void put_be(std::vector<uint8_t> &out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A meta event: 0xFF, its type, the data length as a variable-length number, then the data.
std::vector<uint8_t> meta(int type, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> b = {0xff, static_cast<uint8_t>(type)};
    put_varlen(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> text_meta(int type, const std::string &s)
{
    return meta(type, std::vector<uint8_t>(s.begin(), s.end()));
}

/* One MTrk chunk; the end-of-track event comes exactly at `end`. */
std::vector<uint8_t> track_chunk(std::vector<Event> events, int end)
{
    // Stable, so the set-up events of one tick keep the order they were pushed in: name, program,
    // volume, pan.
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // Appended after sorting, so it comes last; `end` must be no earlier than any event's tick,
    // because each delta is taken from the running time.
    events.push_back({end, 3, {0xff, 0x2f, 0x00}});
    std::vector<uint8_t> body;
    int now = 0;
    for (const Event &e : events) {
        put_varlen(body, static_cast<uint32_t>(e.tick - now));
        now = e.tick;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    put_be(chunk, static_cast<uint32_t>(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

/* A tune as read from its file. */
struct Score {
    // With the default 4/4, bar_ticks is 1920; 3/4 and 6/8 both give 1440.
    int tempo = 120, beats = 4, unit = 4;
    std::vector<Voice> voices;
    std::map<std::string, Section> sections;
    std::vector<std::string> song;

    int bar_ticks() const
    {
        return kTicksPerQuarter * 4 * beats / unit;
    }
};

// w[0] is the keyword and w[1] the name; read_score passes only word lists of even length, so each
// setting is followed by its value.
Voice read_voice(const Parser &p, const std::vector<std::string> &w)
{
    Voice v;
    v.name = w[1];
    for (size_t i = 2; i < w.size(); i += 2) {
        const std::string &k = w[i];
        if (k == "channel")
            v.channel = p.number(w[i + 1], 1, 16) - 1;
        else if (k == "program")
            v.program = p.number(w[i + 1], 1, 128) - 1;
        else if (k == "volume")
            v.volume = p.number(w[i + 1], 0, 127);
        else if (k == "pan")
            v.pan = p.number(w[i + 1], 0, 127);
        else if (k == "velocity")
            v.velocity = p.number(w[i + 1], 1, 127);
        else if (k == "gap")
            v.gap = p.number(w[i + 1], 1, 480);
        else if (k == "hold")
            v.hold = p.number(w[i + 1], 1, 1920);
        else
            p.fail("unknown voice setting: " + k);
    }
    return v;
}

/* `VOICE [xN] | bar | bar ...` inside a section. */
void read_bars(const Parser &p, const Score &score, const std::string &line,
               const std::vector<std::string> &w, Section &section)
{
    // Voices must be declared before the bars that use them.
    auto voice = std::find_if(score.voices.begin(), score.voices.end(),
                              [&](const Voice &v) { return v.name == w[0]; });
    if (voice == score.voices.end())
        p.fail("unknown voice: " + w[0]);
    // The rest of the line after the voice name, cut from the raw text so that the '|' separators
    // survive.
    std::string rest = line.substr(line.find(w[0]) + w[0].size());
    int repeat = 1;
    // A lone "x" does not count as a repeat count.
    if (w.size() > 1 && w[1].size() > 1 && w[1][0] == 'x') {
        repeat = p.number(w[1].substr(1), 1, 64);
        rest = rest.substr(rest.find(w[1]) + w[1].size());
    }
    std::vector<std::vector<Note>> written;
    std::stringstream bars(rest);
    // Pieces holding no words, such as an empty one before the first '|' or after a trailing one,
    // are skipped.
    for (std::string bar; std::getline(bars, bar, '|');) {
        const std::vector<std::string> tokens = words(bar);
        if (tokens.empty())
            continue;
        std::vector<Note> notes;
        int tick = 0;
        for (const std::string &t : tokens)
            tick += p.token(t, tick, *voice, notes);
        // Bars are checked against the time signature read so far, while lay_out places them with
        // the last one read.
        if (tick != score.bar_ticks())
            p.fail("bar " + std::to_string(written.size() + 1) + " of " + voice->name + " lasts " +
                   std::to_string(tick) + " ticks, a bar is " + std::to_string(score.bar_ticks()));
        written.push_back(notes);
    }
    // Lines for the same voice append to its bars, and `repeat` appends the whole run of this line
    // N times.
    auto &dest = section.bars[voice->name];
    for (int r = 0; r < repeat; ++r)
        dest.insert(dest.end(), written.begin(), written.end());
    section.bar_count = std::max(section.bar_count, static_cast<int>(dest.size()));
}

Score read_score(Parser &p, const std::string &tune_file)
{
    std::ifstream in(tune_file);
    if (!in)
        p.fail("cannot read the file");
    Score score;
    // Pointers into a std::map stay valid when other sections are inserted.
    Section *open = nullptr;
    std::string open_name;
    std::string raw;
    for (int line_no = 1; std::getline(in, raw); ++line_no) {
        p.set_line(line_no);
        const std::string line = strip_comment(raw);
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        // Inside a section every line but `end` is read as bars.
        if (open && w[0] == "end") {
            for (const auto &[name, bars] : open->bars)
                if (static_cast<int>(bars.size()) != open->bar_count)
                    p.fail("voice " + name + " has " + std::to_string(bars.size()) +
                           " bars in section " + open_name + ", others " +
                           std::to_string(open->bar_count));
            open = nullptr;
        } else if (open) {
            read_bars(p, score, line, w, *open);
        } else if (w[0] == "tempo" && w.size() == 2) {
            score.tempo = p.number(w[1], 20, 300);
        } else if (w[0] == "time" && w.size() == 2) {
            const size_t slash = w[1].find('/');
            if (slash == std::string::npos)
                p.fail("time signature must look like 4/4");
            score.beats = p.number(w[1].substr(0, slash), 1, 16);
            score.unit = p.number(w[1].substr(slash + 1), 1, 16);
            if (score.unit != 2 && score.unit != 4 && score.unit != 8)
                p.fail("beat unit must be 2, 4 or 8");
        } else if (w[0] == "voice" && w.size() >= 2 && w.size() % 2 == 0) {
            score.voices.push_back(read_voice(p, w));
        } else if (w[0] == "section" && w.size() == 2) {
            if (score.sections.count(w[1]))
                p.fail("section written twice: " + w[1]);
            open_name = w[1];
            open = &score.sections[w[1]];
        } else if (w[0] == "song" && w.size() >= 2) {
            // A later song line replaces an earlier one.
            score.song.assign(w.begin() + 1, w.end());
        } else {
            p.fail("cannot read: " + line);
        }
    }
    if (open)
        p.fail("section " + open_name + " has no end");
    if (score.song.empty())
        p.fail("no song line");
    for (const std::string &name : score.song)
        if (!score.sections.count(name))
            p.fail("song names an unknown section: " + name);
    return score;
}

// Keeps only the low 8 bits.
uint8_t byte(int v)
{
    return static_cast<uint8_t>(v);
}

/* Track 0 holds the tempo and the time signature, track 1 + i the notes of
 * voice i, the sections laid end to end. Sets `end` to the last bar line. */
std::vector<std::vector<Event>> lay_out(const Score &score, int *end)
{
    std::vector<std::vector<Event>> tracks(score.voices.size() + 1);
    // MIDI stores the beat unit as a power of two: 4 gives 2 and 8 gives 3.
    int log2_unit = 0;
    while ((1 << log2_unit) < score.unit)
        ++log2_unit;
    std::vector<uint8_t> tempo;
    // Microseconds per quarter in 3 bytes: tempo 120 gives 500000.
    put_be(tempo, static_cast<uint32_t>(60000000 / score.tempo), 3);
    tracks[0].push_back({0, 1, text_meta(0x03, "quadfall")});
    // 24 MIDI clocks per click and 8 thirty-seconds per quarter.
    tracks[0].push_back({0, 1, meta(0x58, {byte(score.beats), byte(log2_unit), 24, 8})});
    tracks[0].push_back({0, 1, meta(0x51, tempo)});

    /* Each voice sets its sound up at the start, so a loop starts clean. */
    for (size_t vi = 0; vi < score.voices.size(); ++vi) {
        const Voice &v = score.voices[vi];
        auto &tr = tracks[vi + 1];
        tr.push_back({0, 1, text_meta(0x03, v.name)});
        if (v.channel != kDrumChannel)
            tr.push_back({0, 1, {byte(0xc0 | v.channel), byte(v.program)}});
        // Controller 7 sets volume and controller 10 sets pan.
        tr.push_back({0, 1, {byte(0xb0 | v.channel), 7, byte(v.volume)}});
        tr.push_back({0, 1, {byte(0xb0 | v.channel), 10, byte(v.pan)}});
    }

    int bar_index = 0;
    // A section named twice in the song is laid out twice.
    for (const std::string &name : score.song) {
        const Section &s = score.sections.at(name);
        for (size_t vi = 0; vi < score.voices.size(); ++vi) {
            const Voice &v = score.voices[vi];
            auto bars = s.bars.find(v.name);
            // A voice a section leaves out stays silent for its bars; bar_index still advances by
            // the section's bar_count.
            if (bars == s.bars.end())
                continue;
            for (size_t b = 0; b < bars->second.size(); ++b)
                for (const Note &n : bars->second[b]) {
                    // Absolute tick: with 4/4, the note of bar 1 of a section starting at bar 4
                    // begins at 5 * 1920 + n.tick.
                    const int on = (bar_index + static_cast<int>(b)) * score.bar_ticks() + n.tick;
                    tracks[vi + 1].push_back(
                        {on, 2, {byte(0x90 | v.channel), byte(n.key), byte(n.velocity)}});
                    tracks[vi + 1].push_back(
                        {on + n.length, 0, {byte(0x80 | v.channel), byte(n.key), 64}});
                }
        }
        bar_index += s.bar_count;
    }
    *end = bar_index * score.bar_ticks();
    return tracks;
}

} // namespace

Summary compile(const std::string &tune_file, const std::string &midi_file)
{
    Parser p(tune_file);
    const Score score = read_score(p, tune_file);
    int end = 0;
    const std::vector<std::vector<Event>> tracks = lay_out(score, &end);

    // Header: 6-byte body, format, track count, then ticks per quarter.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    put_be(file, 6, 4);
    put_be(file, 1, 2); /* format 1: one track per voice */
    put_be(file, static_cast<uint32_t>(tracks.size()), 2);
    put_be(file, kTicksPerQuarter, 2);
    for (const auto &tr : tracks) {
        /* Notes are let go before their written end, so nothing reaches
         * past the last bar line. */
        for (const Event &e : tr)
            if (e.tick >= end && e.order != 0)
                throw std::runtime_error(tune_file + ": a note starts at the end of the song");
        const std::vector<uint8_t> chunk = track_chunk(tr, end);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    std::ofstream out(midi_file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out)
        throw std::runtime_error("cannot write " + midi_file);

    Summary sum;
    // The final tempo sets the time: 8 bars of 4/4 at 120 are 15360 ticks, 32 quarters, 16
    // seconds.
    sum.bars = end / score.bar_ticks();
    sum.seconds = static_cast<double>(end) / kTicksPerQuarter * 60.0 / score.tempo;
    return sum;
}

} // namespace tunes
