/*
 * Decides from a decoded frame's pixels whether it counts as transparent, and measures its partial
 * alpha. The classification runs up to three scans in turn: palette indices, then partial alpha,
 * then the single-colour case. The two counting functions share one alpha histogram and differ
 * only in what they take from buckets 1 to 254.
 */
#include "converter/pixel_analysis.h"

#include <array>

#include "imaging/picture.h"

namespace zarp {
namespace {

std::array<std::int64_t, 256> alphaHistogram(const imaging::Picture& picture) {
    std::array<std::int64_t, 256> histogram{};
    if (!picture.hasAlphaChannel()) {
        // Every alpha-channel value reads as 0.
        histogram[0] = static_cast<std::int64_t>(picture.pixels().size());
        return histogram;
    }
    for (const imaging::Bgra& p : picture.pixels()) ++histogram[p.alpha];
    return histogram;
}

}  // namespace

bool classifyTransparency(const imaging::Picture& picture) {
    const auto pixels = picture.pixels();
    // An empty picture has no pixel (0, 0), which the single-colour check below reads.
    if (pixels.empty()) return false;

    const int transparentIndex = picture.transparentIndex();
    if (transparentIndex >= 0 && picture.hasPalette()) {
        for (std::uint8_t index : picture.paletteIndices())
            if (index == transparentIndex) return true;
    }

    const bool alphaChannel = picture.hasAlphaChannel();
    if (alphaChannel) {
        for (const imaging::Bgra& p : pixels)
            if (p.alpha >= 1 && p.alpha <= 254) return true;
    }

    // A single colour whose alpha-channel value is 0 throughout (always so without alpha channel).
    const imaging::Bgra first = picture.pixelWithAlpha(0, 0);
    for (const imaging::Bgra& p : pixels) {
        if (p.blue != first.blue || p.green != first.green || p.red != first.red) return false;
        // The scan above left only 0 and 255, so a nonzero value here is an opaque pixel: one
        // colour with alphas 0 and 255 yields false.
        if (alphaChannel && p.alpha != 0) return false;
    }
    return true;
}

std::int64_t countPartialAlphaPixels(const imaging::Picture& picture) {
    const auto histogram = alphaHistogram(picture);
    std::int64_t sum = 0;
    for (int value = 1; value <= 254; ++value) sum += histogram[value];
    return sum;
}

int countPartialAlphaValues(const imaging::Picture& picture) {
    const auto histogram = alphaHistogram(picture);
    int values = 0;
    // The comparison adds 1 per occupied bucket: alphas 10, 10 and 200 give 2 here but 3 in the
    // pixel count.
    for (int value = 1; value <= 254; ++value) values += histogram[value] != 0;
    return values;
}

}  // namespace zarp
