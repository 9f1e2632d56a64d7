#include "player/display/video_playback.h"

namespace player {

VideoPlayback::VideoPlayback(const VideoStreamDef& stream, VideoFrames frames, std::unique_ptr<FrameDecoder> decoder,
                             MemoryBudget& budget)
    : frames_(std::move(frames)), decoder_(std::move(decoder)), budget_(budget) {
    for (const auto& [number, data] : frames_) {
        if (isVideoKeyFrame(stream.codec, number, data)) keys_.insert(number);
    }
}

const Bitmap* VideoPlayback::show(std::uint16_t ratio) {
    auto target = frames_.upper_bound(ratio);
    if (target == frames_.begin() || !decoder_) return nullptr;
    --target;
    const std::uint16_t wanted = target->first;
    if (decoded_ == wanted) return picture_ ? &*picture_ : nullptr;

    // Start at the nearest key frame at or before the wanted one; with none, at the first frame,
    // which is as close to a clean start as the stream offers.
    std::uint16_t start = frames_.begin()->first;
    if (auto key = keys_.upper_bound(wanted); key != keys_.begin()) start = *std::prev(key);
    auto from = frames_.find(start);
    if (decoded_ && *decoded_ < wanted && *decoded_ >= start) {
        from = std::next(frames_.find(*decoded_));  // the decoder already holds what came before
    } else {
        decoder_->restart();
    }
    bool produced = false;
    for (auto it = from; it != std::next(target); ++it) {
        if (decoder_->feed(it->second)) produced = true;
    }
    decoded_ = wanted;
    if (!produced) return picture_ ? &*picture_ : nullptr;  // a broken frame keeps the last picture

    ticket_.reset();
    picture_.reset();
    bool overBudget = false;
    auto picture = decoder_->picture(budget_.left() / 4, &overBudget);
    if (!picture) {
        if (overBudget) budget_.noteRefusal();
        return nullptr;
    }
    const std::size_t cost = picture->pixels.size() * 4;
    if (!budget_.reserve(cost)) return nullptr;
    ticket_ = BudgetTicket(budget_, cost);
    picture_ = std::move(picture);
    return &*picture_;
}

}  // namespace player
