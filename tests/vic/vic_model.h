// A deliberately plain model of the picture rules: one pixel at a time, every colour
// decided by an if, straight from the rules of the display modes, the sprites and the
// side border. The tests hold the VIC's fast renderers and golden pictures against it.
#pragma once

#include <cstdint>

#include "core/frontend.h"

// What a drawn line depends on, taken when the line is drawn.
struct ModelLineInput {
    int line = 0;         // raster line
    RowZone zone = RowZone::Band;  // Band: a display line; Open: a line of an opened border
    uint8_t regs[47] = {};         // $D000-$D02E as stored
    int row_counter = 0;           // pixel row in the character row; 8 and above: idle
    int vc_base = 0;               // screen offset of the character row
    uint8_t screen[40] = {};       // the screen bytes fetched on the row's bad line
    uint8_t sprite_pointers[8] = {};  // the last eight bytes of the screen: data block of each sprite
    int colour_row = 0;            // colour RAM offset of the character row
    uint32_t bank_base = 0;        // the VIC's 16 KiB bank in RAM
};

// Where each sprite stands vertically, carried from line to line.
struct ModelSprites {
    int active_from[8] = {};  // 0: not shown
    int height[8] = {};
};

// The sprites' vertical state at the first drawn line of a frame and on entering the
// display window: a sprite whose lines have begun continues at the right data row.
void model_sprites_resync(ModelSprites& sprites, const ModelLineInput& in);

// One drawn line: the 320 shown pixels after sprites and the side border, and the
// collisions it raises. `ram`, `colour_ram` (colour x 16) and `character_rom` are the
// machine's stores.
struct ModelLineOutput {
    uint8_t pixels[320];
    uint8_t sprite_sprite = 0;      // $D01E bits
    uint8_t sprite_background = 0;  // $D01F bits
};
ModelLineOutput model_line(const ModelLineInput& in, ModelSprites& sprites, const uint8_t* ram,
                           const uint8_t* colour_ram, const uint8_t* character_rom);
