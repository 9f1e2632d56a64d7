// The rasteriser against cairo (image surface, anti-aliased) on the same 640x480 stage as the
// player's 500-shape benchmark: rectangles, ellipses and rounded rectangles from curves,
// triangles, arches of two curves, solid and translucent colours, a fifth of the shapes stroked
// 1 to 5 pixels wide, over a stage-sized linear gradient. Both draw the same paths, in device
// pixels, in one run: the fills alone, the strokes alone and the whole frame, each the best of
// RUNS runs of FRAMES frames, in ms per frame, with cairo's time over ours (above 1: ours is
// faster).
//
// cairo flattens curves to its tolerance, 0.1 pixel unless told otherwise; ours flattens to 0.02.
// So cairo is timed twice: at its default and at our tolerance. The two whole frames are compared
// as a check that both drew the same picture (mean channel difference, and the share of pixels
// more than 16 apart in some channel).
//
// Usage: player_cairo_compare_bench [--write FOLDER]  (--write saves both frames as PNG there)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <cairo.h>

#include "player/raster/raster.h"

namespace {

using namespace player::raster;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int SHAPES = 500;
constexpr int FRAMES = 20;
constexpr int RUNS = 7;
constexpr float kOurTolerance = 0.02f;

// One path in device pixels, kept in a form both libraries take.
struct Shape {
    Path path;
    std::uint32_t argb = 0;  // non-premultiplied
    bool stroked = false;
    float width = 1;
};

struct Scene {
    std::vector<Shape> shapes;
    Path stage;
    std::uint32_t from = 0xFFF0F4FFu, to = 0xFFC0D0E0u;  // the gradient, top left to bottom right
};

// An ellipse in the box, as eight quadratic arcs.
void ellipse(Path& p, float x, float y, float w, float h) {
    const float cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
    const double step = M_PI / 4, k = 1 / std::cos(step / 2);
    auto at = [&](double a, double r) {
        return Point{cx + float(rx * r * std::cos(a)), cy + float(ry * r * std::sin(a))};
    };
    p.moveTo(at(0, 1));
    for (int i = 0; i < 8; ++i) p.quadTo(at(step * (i + 0.5), k), at(step * (i + 1), 1));
    p.close();
}

// Corners of radius r as quadratic curves through the box's corners.
void roundRect(Path& p, float x, float y, float w, float h, float r) {
    r = std::min({r, w / 2, h / 2});
    p.moveTo({x + r, y});
    p.lineTo({x + w - r, y});
    p.quadTo({x + w, y}, {x + w, y + r});
    p.lineTo({x + w, y + h - r});
    p.quadTo({x + w, y + h}, {x + w - r, y + h});
    p.lineTo({x + r, y + h});
    p.quadTo({x, y + h}, {x, y + h - r});
    p.lineTo({x, y + r});
    p.quadTo({x, y}, {x + r, y});
    p.close();
}

Scene makeScene() {
    std::mt19937 rng(12);
    auto uni = [&](double a, double b) { return float(std::uniform_real_distribution<double>(a, b)(rng)); };
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    Scene scene;
    scene.stage.moveTo({0, 0});
    scene.stage.lineTo({WIDTH, 0});
    scene.stage.lineTo({WIDTH, HEIGHT});
    scene.stage.lineTo({0, HEIGHT});
    scene.stage.close();
    for (int i = 0; i < SHAPES; ++i) {
        Shape s;
        const float x = uni(0, WIDTH), y = uni(0, HEIGHT), w = uni(8, 68), h = uni(8, 68);
        switch (i % 5) {
            case 0:
                s.path.moveTo({x, y});
                s.path.lineTo({x + w, y});
                s.path.lineTo({x + w, y + h});
                s.path.lineTo({x, y + h});
                s.path.close();
                break;
            case 1: ellipse(s.path, x, y, w, h); break;
            case 2: roundRect(s.path, x, y, w, h, 5); break;
            case 3:
                s.path.moveTo({x, y + h});
                s.path.lineTo({x + w / 2, y});
                s.path.lineTo({x + w, y + h});
                s.path.close();
                break;
            default:
                s.path.moveTo({x, y + h});
                s.path.quadTo({x + w / 2, y - h * 0.6f}, {x + w, y + h});
                s.path.quadTo({x + w / 2, y + h * 0.6f}, {x, y + h});
                s.path.close();
                break;
        }
        const std::uint32_t alpha = pick(4) == 0 ? 96 + pick(128) : 255;
        s.argb = alpha << 24 | std::uint32_t(pick(256)) << 16 | std::uint32_t(pick(256)) << 8 | std::uint32_t(pick(256));
        s.stroked = pick(5) == 0;
        s.width = float(1 + pick(5));
        scene.shapes.push_back(std::move(s));
    }
    return scene;
}

enum class Part { Fills, Strokes, Frame };

bool wanted(const Shape& s, Part part) {
    return part == Part::Frame || (part == Part::Strokes) == s.stroked;
}

// Ours: the player's frame buffer layout (straight ARGB).
struct Ours {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(WIDTH) * HEIGHT);
    Canvas canvas{pixels.data(), WIDTH, HEIGHT, WIDTH * 4};
    Paint background;

    explicit Ours(const Scene& scene) {
        // The gradient square's x axis laid along the stage's diagonal.
        Gradient g;
        g.kind = Gradient::Kind::Linear;
        g.stops = {{0, scene.from}, {255, scene.to}};
        const float dx = WIDTH, dy = HEIGHT, len2 = dx * dx + dy * dy;
        const float k = 1.0f / 32768;
        g.toDevice = {dx * k, dy * k, -dy * dx * dx / len2 * k * 2, dx * dx * dx / len2 * k * 2, dx / 2, dy / 2};
        background.source = g;
    }

    void draw(const Scene& scene, Part part) {
        if (part == Part::Frame)
            canvas.fillPath(scene.stage, FillRule::NonZero, background);
        else
            canvas.clear(0xFFFFFFFFu);
        for (const Shape& s : scene.shapes) {
            if (!wanted(s, part)) continue;
            const Paint paint{s.argb, {}};
            if (s.stroked)
                canvas.strokePath(s.path, Stroke{s.width, Cap::Round, Cap::Round, Join::Round, 3, false}, paint);
            else
                canvas.fillPath(s.path, FillRule::NonZero, paint);
        }
    }
    std::uint32_t pixel(int x, int y) const { return pixels[std::size_t(y) * WIDTH + std::size_t(x)]; }
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};

struct Cairo {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface{
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WIDTH, HEIGHT)};
    std::unique_ptr<cairo_t, ContextDeleter> cr{cairo_create(surface.get())};
    std::unique_ptr<cairo_pattern_t, PatternDeleter> background{cairo_pattern_create_linear(0, 0, WIDTH, HEIGHT)};

    Cairo(const Scene& scene, double tolerance) {
        auto stop = [&](double at, std::uint32_t c) {
            cairo_pattern_add_color_stop_rgba(background.get(), at, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                                              (c & 255) / 255.0, (c >> 24) / 255.0);
        };
        stop(0, scene.from);
        stop(1, scene.to);
        cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_set_tolerance(cr.get(), tolerance);
        cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
        cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    }

    // Quadratic segments become the cubics that trace them exactly.
    void trace(const Path& path) {
        cairo_t* c = cr.get();
        cairo_new_path(c);
        std::size_t k = 0;
        Point pen{};
        for (Path::Verb verb : path.verbs) {
            switch (verb) {
                case Path::Verb::Move:
                    pen = path.points[k++];
                    cairo_move_to(c, pen.x, pen.y);
                    break;
                case Path::Verb::Line:
                    pen = path.points[k++];
                    cairo_line_to(c, pen.x, pen.y);
                    break;
                case Path::Verb::Quad: {
                    const Point q = path.points[k], p = path.points[k + 1];
                    k += 2;
                    cairo_curve_to(c, pen.x + 2.0 / 3 * (q.x - pen.x), pen.y + 2.0 / 3 * (q.y - pen.y),
                                   p.x + 2.0 / 3 * (q.x - p.x), p.y + 2.0 / 3 * (q.y - p.y), p.x, p.y);
                    pen = p;
                    break;
                }
                case Path::Verb::Close:
                    cairo_close_path(c);
                    break;
            }
        }
    }

    void draw(const Scene& scene, Part part) {
        cairo_t* c = cr.get();
        cairo_set_operator(c, CAIRO_OPERATOR_OVER);
        if (part == Part::Frame) {
            trace(scene.stage);
            cairo_set_source(c, background.get());
            cairo_fill(c);
        } else {
            cairo_set_source_rgb(c, 1, 1, 1);
            cairo_paint(c);
        }
        for (const Shape& s : scene.shapes) {
            if (!wanted(s, part)) continue;
            const std::uint32_t a = s.argb;
            cairo_set_source_rgba(c, ((a >> 16) & 255) / 255.0, ((a >> 8) & 255) / 255.0, (a & 255) / 255.0,
                                  (a >> 24) / 255.0);
            trace(s.path);
            if (s.stroked) {
                cairo_set_line_width(c, s.width);
                cairo_stroke(c);
            } else {
                cairo_fill(c);
            }
        }
        cairo_surface_flush(surface.get());
    }

    // Straight ARGB, as ours holds it (the frame is opaque, so premultiplied reads the same).
    std::uint32_t pixel(int x, int y) const {
        const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface.get()));
        const auto* row = cairo_image_surface_get_data(surface.get()) + std::size_t(y) * stride;
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
};

// Best of RUNS runs of FRAMES frames, in ms per frame.
template <class Drawer>
double time(Drawer& d, const Scene& scene, Part part) {
    d.draw(scene, part);  // warm up
    double best = 1e30;
    for (int r = 0; r < RUNS; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < FRAMES; ++f) d.draw(scene, part);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ms / FRAMES);
    }
    return best;
}

bool writePng(const std::string& file, const Ours& ours) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> s{cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, HEIGHT)};
    auto* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < HEIGHT; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < WIDTH; ++x) row[x] = ours.pixel(x, y);
    }
    cairo_surface_mark_dirty(s.get());
    return cairo_surface_write_to_png(s.get(), file.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    if (argc == 3 && std::string(argv[1]) == "--write") {
        folder = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: player_cairo_compare_bench [--write FOLDER]\n");
        return 2;
    }
    const Scene scene = makeScene();
    Ours ours(scene);
    Cairo cairoDefault(scene, 0.1);
    Cairo cairoMatched(scene, kOurTolerance);

    std::printf("%d shapes on %dx%d, cairo %s, best of %d runs of %d frames (ms per frame)\n", SHAPES, WIDTH, HEIGHT,
                cairo_version_string(), RUNS, FRAMES);
    std::printf("%-8s %9s %14s %9s %14s %9s\n", "part", "ours", "cairo 0.1 px", "ratio", "cairo 0.02 px", "ratio");
    const std::pair<const char*, Part> parts[] = {
        {"fills", Part::Fills}, {"strokes", Part::Strokes}, {"frame", Part::Frame}};
    for (const auto& [name, part] : parts) {
        const double o = time(ours, scene, part);
        const double c1 = time(cairoDefault, scene, part);
        const double c2 = time(cairoMatched, scene, part);
        std::printf("%-8s %9.3f %14.3f %9.2f %14.3f %9.2f\n", name, o, c1, c1 / o, c2, c2 / o);
    }
    std::printf("ratio: cairo's time over ours (above 1: ours is faster)\n");

    // The last frames drawn (whole frames) side by side.
    double sum = 0;
    long far = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const std::uint32_t a = ours.pixel(x, y), b = cairoMatched.pixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
                sum += d;
                worst = std::max(worst, d);
            }
            far += worst > 16;
        }
    }
    std::printf("frames against each other: mean channel difference %.3f, %.3f%% of pixels more than 16 apart\n",
                sum / (3.0 * WIDTH * HEIGHT), 100.0 * double(far) / (double(WIDTH) * HEIGHT));
    if (!folder.empty()) {
        const std::string theirs = folder + "/cairo-compare-cairo.png";
        const bool ok = writePng(folder + "/cairo-compare-ours.png", ours) &&
                        cairo_surface_write_to_png(cairoMatched.surface.get(), theirs.c_str()) == CAIRO_STATUS_SUCCESS;
        if (!ok) {
            std::fprintf(stderr, "player_cairo_compare_bench: cannot write into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
