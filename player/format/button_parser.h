// Buttons (DefineButton, DefineButton2, with DefineButtonCxform for the first): the child records
// of the up, over, down and hit-test states and the condition records whose actions run on state
// transitions. Untrusted input: reads are bounds-checked, a button that breaks off keeps the records
// read before, and action bytes are only located, never run here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "player/format/effect_records.h"
#include "player/raster/raster.h"

namespace player {

// Which states a record belongs to.
namespace button_state {
enum : std::uint8_t { Up = 0x01, Over = 0x02, Down = 0x04, HitTest = 0x08 };
}

// The transitions a condition record names: the bits of its first condition byte as they are, and
// OverDownToIdle from the second.
namespace button_transition {
enum : std::uint16_t {
    IdleToOverUp = 0x001, OverUpToIdle = 0x002, OverUpToOverDown = 0x004, OverDownToOverUp = 0x008,
    OverDownToOutDown = 0x010, OutDownToOverDown = 0x020, OutDownToIdle = 0x040, IdleToOverDown = 0x080,
    OverDownToIdle = 0x100,
};
}

struct ButtonRecord {
    std::uint8_t states = 0;  // button_state bits
    std::uint16_t characterId = 0;
    std::uint16_t depth = 0;
    raster::Matrix matrix;
    raster::ColorTransform colorTransform;
    DisplayEffects effects;  // filters and blend mode (version 8 and later)
};

struct ButtonCondition {
    std::uint16_t transitions = 0;  // button_transition bits
    std::uint8_t keyCode = 0;       // 0 none; else the key that fires it
    std::span<const std::uint8_t> actions;  // the action records, a view into the tag
};

struct ButtonDef {
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;  // in file order
    std::vector<ButtonCondition> conditions;
};

// code: DefineButton or DefineButton2; body: the tag body (id first). cxform: the body of the
// DefineButtonCxform for this id (a DefineButton's only colour transform; empty when there is none).
// movieVersion: records' filter and blend fields exist from version 8.
ButtonDef parseButton(std::uint16_t code, std::span<const std::uint8_t> body, std::span<const std::uint8_t> cxform,
                      int movieVersion);

}  // namespace player
