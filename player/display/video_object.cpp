/*
 * Gives each placed video a decoding state for the character it shows and asks that state for the
 * picture at a ratio. A slot that is empty or belongs to another character is rebuilt first;
 * otherwise the same playback goes on from where it was.
 */
#include "player/display/video_object.h"

#include "player/display/video_decoder.h"

namespace player {
namespace {

// What a decoder holds besides the shown picture: a few reference pictures of 4:2:0.
std::size_t decoderBytes(const VideoStreamDef& def) { return std::size_t{def.width} * def.height * 4; }

// Every outcome yields an instance, with playback null when there are no frames, the budget
// refuses or no decoder opens. The slot then counts as filled, so later draws of the same
// character do not try again.
std::unique_ptr<VideoInstance> makeInstance(std::uint16_t characterId, const VideoChar& video, MemoryBudget& budget) {
    auto instance = std::make_unique<VideoInstance>();
    instance->characterId = characterId;
    if (!video.frames || video.frames->empty()) return instance;
    const std::size_t cost = decoderBytes(video.def);
    if (!budget.reserve(cost)) return instance;
    auto decoder = makeVideoDecoder(video.def, video.frames->begin()->second);
    if (!decoder) {
        budget.release(cost);
        return instance;
    }
    // From here the ticket stands for the reservation, which the failure path above had to release
    // by hand.
    instance->decoderTicket = BudgetTicket(budget, cost);
    instance->playback = std::make_unique<VideoPlayback>(video.def, *video.frames, std::move(decoder), budget);
    return instance;
}

}  // namespace

const Bitmap* videoPicture(std::unique_ptr<VideoInstance>& slot, std::uint16_t characterId, const VideoChar& video,
                           std::uint16_t ratio, MemoryBudget& budget) {
    if (!slot || slot->characterId != characterId) {
        slot.reset();  // the old stream's memory goes back before the new one asks
        slot = makeInstance(characterId, video, budget);
    }
    return slot->playback ? slot->playback->show(ratio) : nullptr;
}

}  // namespace player
