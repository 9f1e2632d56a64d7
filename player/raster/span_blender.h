// Row sinks of the scan converter: painting into the frame buffer, or accumulating a mask.
#pragma once

#include "player/raster/raster_internal.h"

namespace player::raster::detail {

class PaintBlender final : public RowSink {
public:
    // premultiplied: the surface holds premultiplied colour (an offscreen layer).
    PaintBlender(std::uint32_t* pixels, int rowStride, bool premultiplied, const PaintSource& source,
                 const Mask* clip, std::vector<std::uint32_t>& span)
        : base_(reinterpret_cast<std::uint8_t*>(pixels)), stride_(std::size_t(rowStride)),
          premultiplied_(premultiplied), source_(source), clip_(clip), span_(span) {}
    void row(int y, int x0, int x1, std::uint16_t* cov) override;

private:
    template <bool Premultiplied>
    void blendRow(std::uint32_t* dst, int n, const std::uint16_t* cov);

    std::uint8_t* base_;
    std::size_t stride_;
    bool premultiplied_;
    const PaintSource& source_;
    const Mask* clip_;
    std::vector<std::uint32_t>& span_;
};

// Union: new = old + c * (1 - old).
class MaskWriter final : public RowSink {
public:
    MaskWriter(Mask& into, const Mask* clip) : into_(into), clip_(clip) {}
    void row(int y, int x0, int x1, std::uint16_t* cov) override;

private:
    Mask& into_;
    const Mask* clip_;
};

}  // namespace player::raster::detail
