# SPDX-License-Identifier: GPL-2.0-or-later
# The objects of gamedata.dat in file order: object name, dat type, and the
# file the asset generator writes for it. The game reaches each object by
# its index, which `dat` exports to gamedata.h as GD_<name>.
set(QUADFALL_GAMEDATA_OBJECTS
  PAL_PLAY     PAL   pal_play.pcx      #  0 play-screen palette
  BLOCK_1      BMP   block_1.pcx       #  1 blocks of shape types 1..7
  BLOCK_2      BMP   block_2.pcx       #  2
  BLOCK_3      BMP   block_3.pcx       #  3 also the tile of the prompt panels
  BLOCK_4      BMP   block_4.pcx       #  4
  BLOCK_5      BMP   block_5.pcx       #  5
  BLOCK_6      BMP   block_6.pcx       #  6
  BLOCK_7      BMP   block_7.pcx       #  7
  PATTERN      BMP   pattern.pcx       #  8 64 x 64 play-screen background
  FONT_MAIN    FONT  font_main.pcx     #  9 the font of every text
  TILE         BMP   tile.pcx          # 10 tile of the game areas
  FLASH_STRIP  BMP   flash_strip.pcx   # 11 drawn over a completed row
  BACKDROP     BMP   backdrop.pcx      # 12 title sprite
  PAL_TITLE    PAL   pal_title.pcx     # 13 title and menu palette
  POINTER      BMP   pointer.pcx       # 14 menu pointer sprite
  BLOCK_GREY   BMP   block_grey.pcx    # 15 block of the game-over frame
  SND_CONFIRM  SAMP  snd_confirm.wav   # 16 menu confirm
  SND_LINES    SAMP  snd_lines.wav     # 17 lines cleared
  MUSIC_TITLE  MIDI  music_title.mid   # 18 title and options music
  MUSIC_PLAY   MIDI  music_play.mid    # 19 play-screen music
)
