// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * sounds.cpp: additive synthesis of the two sound effects.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace sounds
{
namespace
{

constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double start;                 /* seconds */
    double length;                /* seconds, release included */
    double freq;                  /* Hz */
    double decay;                 /* time constant of the exponential decay, seconds */
    double amp;                   /* relative loudness */
    std::vector<double> partials; /* amplitude of harmonic 1, 2, ... */
};

/* Every tone rises over 4 ms, decays exponentially and is faded to silence
 * over its last 20 ms, so no tone starts or stops with a click. */
std::vector<double> render(const std::vector<Tone> &tones)
{
    double end = 0;
    for (const Tone &t : tones)
        end = std::max(end, t.start + t.length);
    std::vector<double> out(static_cast<size_t>(std::ceil(end * kRate)), 0.0);
    const double attack = 0.004, release = 0.020;
    for (const Tone &t : tones) {
        const size_t first = static_cast<size_t>(t.start * kRate);
        const size_t count = static_cast<size_t>(t.length * kRate);
        for (size_t i = 0; i < count && first + i < out.size(); ++i) {
            const double time = static_cast<double>(i) / kRate;
            double env = std::exp(-time / t.decay);
            if (time < attack)
                env *= time / attack;
            const double left = t.length - time;
            if (left < release)
                env *= 0.5 - 0.5 * std::cos(kPi * left / release);
            double v = 0;
            for (size_t h = 0; h < t.partials.size(); ++h) {
                const double f = t.freq * static_cast<double>(h + 1);
                if (f < kRate / 2.0)
                    v += t.partials[h] * std::sin(2 * kPi * f * time);
            }
            out[first + i] += t.amp * env * v;
        }
    }
    return out;
}

void put16(std::ofstream &f, int v)
{
    f.put(static_cast<char>(v & 0xff));
    f.put(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::ofstream &f, uint32_t v)
{
    put16(f, static_cast<int>(v & 0xffff));
    put16(f, static_cast<int>(v >> 16));
}

/* Normalises the peak to `peak` of full scale and writes a PCM WAV file. */
void write_wav(const std::string &path, const std::vector<double> &samples, double peak)
{
    double max = 0;
    for (double s : samples)
        max = std::max(max, std::abs(s));
    const double gain = max > 0 ? peak * 32767.0 / max : 0.0;
    std::ofstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot write " + path);
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + data_bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1); /* PCM */
    put16(f, 1); /* mono */
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, data_bytes);
    for (double s : samples)
        put16(f, static_cast<int>(std::lround(std::clamp(s * gain, -32767.0, 32767.0))));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

double note_hz(int midi_note)
{
    return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
}

} // namespace

void write_confirm(const std::string &path)
{
    /* G5 then D6 above it: a soft, rounded chime. */
    const std::vector<double> soft = {1.0, 0.30, 0.10};
    write_wav(path,
              render({{0.000, 0.13, note_hz(79), 0.060, 0.8, soft},
                      {0.055, 0.26, note_hz(86), 0.085, 1.0, soft}}),
              0.75);
}

void write_lines(const std::string &path)
{
    /* A quick rising C major arpeggio over two octaves, with bright partials. */
    const std::vector<double> bright = {1.0, 0.55, 0.35, 0.22, 0.12};
    const int notes[] = {72, 76, 79, 84, 88};
    std::vector<Tone> tones;
    for (int i = 0; i < 5; ++i)
        tones.push_back({0.045 * i, i == 4 ? 0.36 : 0.24, note_hz(notes[i]), i == 4 ? 0.12 : 0.07,
                         i == 4 ? 1.0 : 0.8, bright});
    write_wav(path, render(tones), 0.8);
}

} // namespace sounds
