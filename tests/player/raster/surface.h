// A test surface: a frame buffer with guard words around it, and path builders.
#pragma once

#include "player/raster/raster.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace player::raster::testing {

// The canvas sees width x height pixels inside a larger block; the guard words around it must
// never change.
class Surface {
public:
    static constexpr int kGuard = 8;
    static constexpr std::uint32_t kGuardWord = 0xDEADBEEFu;

    // The canvas gets a pointer to the first visible pixel and a pitch in bytes, so each step to
    // the next row also passes over the guard words at both sides. The members must stay declared
    // in this order: words_ is sized from pitch_, and origin() needs both before canvas_ is built.
    Surface(int width, int height, std::uint32_t background = 0xFF000000u)
        : width_(width), height_(height), pitch_(width + 2 * kGuard),
          words_(std::size_t(pitch_) * std::size_t(height + 2 * kGuard), kGuardWord),
          canvas_(origin(), width, height, pitch_ * 4) {
        canvas_.clear(background);
    }

    Canvas& canvas() { return canvas_; }
    std::uint32_t at(int x, int y) const { return words_[index(x, y)]; }
    int red(int x, int y) const { return int(at(x, y) >> 16 & 0xFF); }
    int green(int x, int y) const { return int(at(x, y) >> 8 & 0xFF); }
    int blue(int x, int y) const { return int(at(x, y) & 0xFF); }
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }

    // Sum of the red channel over the surface / 255: the painted area when drawing white on black.
    double redArea() const {
        double sum = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) sum += red(x, y);
        return sum / 255.0;
    }

    // Walks the whole block, starting at -kGuard in both directions, and skips the visible pixels,
    // so drawing inside the surface never affects the result.
    bool guardsIntact() const {
        for (int y = -kGuard; y < height_ + kGuard; ++y)
            for (int x = -kGuard; x < width_ + kGuard; ++x) {
                const bool inside = x >= 0 && x < width_ && y >= 0 && y < height_;
                if (!inside && words_[index(x, y)] != kGuardWord) return false;
            }
        return true;
    }

    std::vector<std::uint32_t> pixels() const {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) out.push_back(at(x, y));
        return out;
    }

private:
    // Coordinates down to -kGuard are valid and reach the guard words, so the offset is added
    // before the cast to an unsigned type. With width 40 the pitch is 56, and (0, 0) is word 8 *
    // 56 + 8 = 456.
    std::size_t index(int x, int y) const { return std::size_t(y + kGuard) * std::size_t(pitch_) + std::size_t(x + kGuard); }
    std::uint32_t* origin() { return words_.data() + index(0, 0); }

    int width_;
    int height_;
    int pitch_;
    std::vector<std::uint32_t> words_;
    Canvas canvas_;
};

// pts must not be empty, because front() is read unconditionally. close() adds the edge back to
// the first point, so callers do not repeat that point.
inline Path polygon(const std::vector<Point>& pts) {
    Path p;
    p.moveTo(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) p.lineTo(pts[i]);
    p.close();
    return p;
}

inline Path rect(float x0, float y0, float x1, float y1) { return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

inline Path regularPolygon(Point c, float r, int sides) {
    std::vector<Point> pts;
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * std::numbers::pi * i / sides;
        pts.push_back({float(c.x + r * std::cos(a)), float(c.y + r * std::sin(a))});
    }
    return polygon(pts);
}

// A circle from eight quadratic arcs, as movie shapes draw them.
inline Path quadCircle(Point c, float r) {
    Path p;
    const double step = std::numbers::pi / 4;
    // The control point lies where the tangents at the arc's two ends meet, r / cos(22.5 degrees)
    // or about 1.082 r from the centre. The middle of each arc then lies at about 1.003 r, so the
    // outline bulges by roughly 0.3 percent.
    const double k = r / std::cos(step / 2);
    p.moveTo({c.x + r, c.y});
    for (int i = 0; i < 8; ++i) {
        const double mid = step * (i + 0.5), end = step * (i + 1);
        p.quadTo({float(c.x + k * std::cos(mid)), float(c.y + k * std::sin(mid))},
                 {float(c.x + r * std::cos(end)), float(c.y + r * std::sin(end))});
    }
    return p;
}

inline Paint solid(std::uint32_t argb) { return Paint{argb, {}}; }

}  // namespace player::raster::testing
