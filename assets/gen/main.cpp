// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * main.cpp: quadfall_assetgen paints the pictures, rasterises the font,
 * synthesises the sound effects and compiles the tunes of quadfall into
 * plain files (PCX, WAV, MIDI) that Allegro's `dat` tool packs into
 * gamedata.dat.
 *
 * Usage: quadfall_assetgen FONT.ttf MUSIC_DIR OUT_DIR
 */

/* A host tool without a window: plain main, no Allegro start-up magic. */
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "glyphs.h"
#include "palettes.h"
#include "pictures.h"
#include "sounds.h"
#include "tunes.h"

namespace
{

/* Font cell: every character advances 11 pixels; a line is 17 high. */
constexpr int kFontAdvance = 11;
constexpr int kFontHeight = 17;

void save(const std::string &path, BITMAP *bmp, const RGB *palette)
{
    const int failed = save_pcx(path.c_str(), bmp, palette);
    destroy_bitmap(bmp);
    if (failed)
        throw std::runtime_error("cannot write " + path);
}

void generate(const std::string &font_file, const std::string &music, const std::string &out)
{
    PALETTE play, title;
    pal::make_play_palette(play);
    pal::make_title_palette(title);

    save(out + "/pal_play.pcx", pictures::swatch(), play);
    save(out + "/pal_title.pcx", pictures::swatch(), title);
    for (int t = 1; t <= 7; ++t)
        save(out + "/block_" + std::to_string(t) + ".pcx", pictures::block(pal::block_ramp(t)),
             play);
    save(out + "/block_grey.pcx", pictures::block(pal::kGreyRamp), play);
    save(out + "/tile.pcx", pictures::area_tile(), play);
    save(out + "/pattern.pcx", pictures::pattern(), play);
    save(out + "/flash_strip.pcx", pictures::flash_strip(), play);

    glyphs::Metrics metrics{};
    save(out + "/font_main.pcx",
         glyphs::render_grid(font_file, kFontAdvance, kFontHeight, &metrics), play);
    save(out + "/backdrop.pcx", pictures::backdrop(), title);
    save(out + "/pointer.pcx", pictures::pointer(metrics), title);
    std::printf("font: %d px, advance %d, height %d, baseline %d, capitals from row %d\n",
                metrics.pixel_size, metrics.advance, metrics.height, metrics.baseline,
                metrics.cap_top);

    sounds::write_confirm(out + "/snd_confirm.wav");
    sounds::write_lines(out + "/snd_lines.wav");

    for (const char *name : {"title", "play"}) {
        const tunes::Summary s =
            tunes::compile(music + "/" + name + ".tune", out + "/music_" + name + ".mid");
        std::printf("%s tune: %d bars, %.1f s\n", name, s.bars, s.seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FONT.ttf MUSIC_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    set_color_depth(8);
    try {
        generate(argv[1], argv[2], argv[3]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quadfall_assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
