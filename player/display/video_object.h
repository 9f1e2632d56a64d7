// The decoding state of one placed video: each object has its own, since two placements of a
// stream may show different frames. Made on first draw, charged to the memory budget with the
// decoder's own pictures, and dropped with the object.
#pragma once

#include <cstdint>
#include <memory>

#include "player/display/character_library.h"
#include "player/display/video_playback.h"
#include "player/memory_budget.h"

namespace player {

struct VideoInstance {
    std::uint16_t characterId = 0;
    BudgetTicket decoderTicket;
    // Null when the codec is not decoded here or the budget refused the decoder: shows nothing.
    std::unique_ptr<VideoPlayback> playback;
};

// The picture an object placing `video` (character `characterId`) shows at `ratio`; null when
// there is none. `slot` is the object's state, remade when the object now places another character.
const Bitmap* videoPicture(std::unique_ptr<VideoInstance>& slot, std::uint16_t characterId, const VideoChar& video,
                           std::uint16_t ratio, MemoryBudget& budget);

}  // namespace player
