// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * objects.cpp: hands the game cycle's calls on to the pool and the shape.
 */
#include "objects.h"

#include "blocks.h"
#include "shape.h"

void objects_init()
{
    blocks_init();
    shape_init();
}

void objects_update()
{
    shape_update();
}
