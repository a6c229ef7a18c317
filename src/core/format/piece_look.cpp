#include "piece_look.h"

PieceLook::Look PieceLook::of_floor(const FloorRecord *record)
{
    // The same test play mode makes: a record without collision builds no
    // floor piece at all.
    if (!record || !record->collision)
        return NONE;
    if (record->jump)
        return FLOOR_JUMP;
    if (record->link > 0)
        return FLOOR_LINKED;
    if (record->animation)
        return FLOOR_FALLING;
    if (record->invalid_after_leave_first_row)
        return FLOOR_FADING;
    return FLOOR;
}

PieceLook::Look PieceLook::of_obstacle(const ObstacleRecord *record)
{
    if (!record || !record->collision)
        return NONE;
    if (record->has_loop_animation && record->loop_animation_grid_count > 0)
        return BLOCK_TURNING;
    if (record->has_in_animation)
        return BLOCK_RISING;
    if (record->in_midair || record->collision_shape == 4)
        return BLOCK_MIDAIR;
    if (record->collision_shape == 2 || record->collision_shape == 3)
        return BLOCK_WIDE;
    if (record->invalid_after_leave_first_row)
        return BLOCK_FADING;
    return BLOCK;
}

const std::array<quint32, PieceLook::COUNT> &PieceLook::colours()
{
    // Dark space, light tiles, warm colours for what moves or stops the
    // ball, chosen to stay apart at one pixel per cell.
    static constexpr std::array<quint32, COUNT> table = {
        0x141a2b, // NONE
        0x56657d, // FLOOR_FADING
        0x9fb2cc, // FLOOR
        0xa47ae0, // FLOOR_LINKED
        0xe0893a, // FLOOR_FALLING
        0xf4d23f, // FLOOR_JUMP
        0x9c5c64, // BLOCK_FADING
        0xe2413f, // BLOCK
        0xb8265a, // BLOCK_WIDE
        0xf07ad2, // BLOCK_MIDAIR
        0xff6a1f, // BLOCK_RISING
        0x35c7a0, // BLOCK_TURNING
    };
    return table;
}
