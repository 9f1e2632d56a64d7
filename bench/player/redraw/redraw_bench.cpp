// Repainting only what changed, against drawing every frame whole, on three scenes of 640x480 and
// 320x240 movies built in memory:
//   static   500 shapes: 499 standing still (outlined rectangles, ellipses, gradients) and one
//            small circle moving among them;
//   shadows  20 clips with a drop shadow and a blur, all moving;
//   video    a 320x240 video at 12 frames per second (Sorenson H.263 coded here with libavcodec's
//            flv encoder), placed with a new ratio every frame.
// Each scene is played on a fresh runtime per run: frame 1 untimed, then STEPS steps, each timed as
// the step (timers, display list, handlers, frame actions) and the drawing apart, once repainting
// what changed and once drawing every frame whole. Times are the best of RUNS runs, in ms per step.
// For the video, real time is 1000 / 12 ms a frame; its multiple is that over step + draw.
//
// Usage: player_redraw_bench [--write FOLDER]  (--write also saves the three movies there)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "bench/player/movie_timing.h"
#include "player/display/movie_runtime.h"
#include "player/format/movie_index.h"
#include "player/memory_budget.h"
#include "player/raster/raster.h"
#include "tests/player/movie_writer.h"
#include "tests/player/scene_writer.h"

namespace {

using namespace movie_writer;
using player::MovieRuntime;

constexpr int STEPS = 120;
constexpr int RUNS = 3;
constexpr int VIDEO_W = 320, VIDEO_H = 240, VIDEO_FRAMES = 48;
constexpr double VIDEO_FRAME_MS = 1000.0 / 12.0;

Place moved(std::uint16_t depth, std::int32_t x, std::int32_t y) {
    Place p = Place::change(depth);
    p.hasMatrix = true;
    p.matrix = Matrix::translate(x, y);
    return p;
}

// Back and forth between low and high (pixels), starting at `start`, `speed` a step.
int bounce(int start, int speed, int step, int low, int high) {
    const int span = high - low;
    int p = (start - low + speed * step) % (2 * span);
    if (p < 0) p += 2 * span;
    return low + (p <= span ? p : 2 * span - p);
}

Bytes staticScene() {
    constexpr int W = 640, H = 480;
    MovieWriter movie(W, H, 8);
    movie.background(0xFFFFFF);
    const LineStyle outline = LineStyle::solid(30, 0xFF202020u);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 600, 0, 400}, 0xFF4A7FB5u, 3, &outline));
    movie.tag(code::DefineShape3, ellipseShape(2, 0, 0, 300, 200, 0xC0E06030u));
    {
        ShapeBuilder b;
        b.setFill1(b.addFill(FillStyle::radial(Matrix::scale(0.02, 0.02), {{0, 0xFFFFFF00u}, {255, 0xFF008040u}})));
        b.ellipse(0, 0, 320, 320);
        movie.tag(code::DefineShape3, b.shapeBody(3, {-320, 320, -320, 320}, 3));
    }
    movie.tag(code::DefineShape3, ellipseShape(4, 0, 0, 100, 100, 0xFFD02020u));  // the mover, 10 px
    std::mt19937 rng(20270103);
    std::uniform_int_distribution<int> xs(0, W * 20), ys(0, H * 20), kind(1, 3);
    for (int i = 0; i < 499; ++i) {
        movie.place2(Place::object(std::uint16_t(i + 1), std::uint16_t(kind(rng)), Matrix::translate(xs(rng), ys(rng))));
    }
    movie.place2(Place::object(500, 4, Matrix::translate(2000, 2000)));
    for (int k = 1; k <= STEPS + 1; ++k) {
        movie.place2(moved(500, bounce(100, 3, k, 10, W - 10) * 20, bounce(240, 2, k, 10, H - 10) * 20));
        movie.showFrame();
    }
    return movie.finish();
}

Bytes shadowScene() {
    using namespace scene_writer;
    constexpr int W = 640, H = 480;
    MovieWriter movie(W, H, 8);
    movie.background(0xF4F0E8);
    movie.tag(code::DefineShape3, ellipseShape(1, 0, 0, 500, 400, 0xFF3070D0u));
    movie.tag(code::DefineShape3, rectangleShape(2, {-200, 200, -600, -300}, 0xFFE0A020u));
    TagList clip;
    clip.place2(Place::object(1, 1));
    clip.place2(Place::object(2, 2));
    clip.showFrame();
    movie.tag(code::DefineSprite, spriteBody(3, clip));
    const Bytes filters = filterList({dropShadowFilter(0x80000000u, 6, 6, 0.785, 5, 1, false, false, true, 2),
                                      blurFilter(2, 2, 1)});
    std::mt19937 rng(20270104);
    std::uniform_int_distribution<int> xs(40, W - 40), ys(40, H - 40), speed(1, 4);
    struct Mover {
        int x, y, vx, vy;
    };
    std::vector<Mover> movers;
    for (int i = 0; i < 20; ++i) {
        movers.push_back({xs(rng), ys(rng), speed(rng), speed(rng)});
        Place3 p;
        p.depth = std::uint16_t(i + 1);
        p.characterId = 3;
        p.matrix = Matrix::translate(movers.back().x * 20, movers.back().y * 20);
        p.filters = filters;
        movie.tag(code::PlaceObject3, placeObject3Body(p));
    }
    for (int k = 1; k <= STEPS + 1; ++k) {
        for (int i = 0; i < 20; ++i) {
            const Mover& m = movers[std::size_t(i)];
            movie.place2(moved(std::uint16_t(i + 1), bounce(m.x, m.vx, k, 30, W - 30) * 20,
                               bounce(m.y, m.vy, k, 30, H - 30) * 20));
        }
        movie.showFrame();
    }
    return movie.finish();
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// VIDEO_FRAMES pictures of a gradient drifting under a moving square, coded as Sorenson H.263 with a
// key frame every 12; empty when the encoder is missing.
std::vector<Bytes> encodeVideo() {
    std::vector<Bytes> frames;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec) return frames;
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!ctx || !picture || !packet) return frames;
    ctx->width = VIDEO_W;
    ctx->height = VIDEO_H;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 12};
    ctx->framerate = {12, 1};
    ctx->gop_size = 12;
    ctx->max_b_frames = 0;
    ctx->bit_rate = 600000;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return frames;
    picture->format = ctx->pix_fmt;
    picture->width = VIDEO_W;
    picture->height = VIDEO_H;
    if (av_frame_get_buffer(picture.get(), 0) < 0) return frames;
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            frames.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    for (int i = 0; i < VIDEO_FRAMES; ++i) {
        if (av_frame_make_writable(picture.get()) < 0) return {};
        for (int y = 0; y < VIDEO_H; ++y) {
            std::uint8_t* row = picture->data[0] + std::size_t(y) * std::size_t(picture->linesize[0]);
            for (int x = 0; x < VIDEO_W; ++x) {
                const bool square = std::abs(x - (40 + 5 * i)) < 24 && std::abs(y - (60 + 3 * i)) < 24;
                row[x] = square ? 235 : std::uint8_t(16 + (x + y + 4 * i) % 200);
            }
        }
        for (int plane = 1; plane <= 2; ++plane) {
            for (int y = 0; y < VIDEO_H / 2; ++y) {
                std::uint8_t* row = picture->data[plane] + std::size_t(y) * std::size_t(picture->linesize[plane]);
                for (int x = 0; x < VIDEO_W / 2; ++x) row[x] = std::uint8_t(plane == 1 ? 64 + (x + 2 * i) % 128 : 64 + (y + i) % 128);
            }
        }
        picture->pts = i;
        if (avcodec_send_frame(ctx.get(), picture.get()) < 0) return {};
        drain();
    }
    avcodec_send_frame(ctx.get(), nullptr);
    drain();
    if (frames.size() != std::size_t(VIDEO_FRAMES)) frames.clear();
    return frames;
}

Bytes videoScene(const std::vector<Bytes>& coded) {
    MovieWriter movie(VIDEO_W, VIDEO_H, 8);
    movie.background(0x000000);
    Bytes stream;
    putU16(stream, 1);
    putU16(stream, std::uint16_t(coded.size()));
    putU16(stream, VIDEO_W);
    putU16(stream, VIDEO_H);
    putU8(stream, 0);  // no deblocking or smoothing
    putU8(stream, 2);  // Sorenson H.263
    movie.tag(60, stream);  // DefineVideoStream
    for (int k = 0; k <= STEPS; ++k) {
        const std::uint16_t frame = std::uint16_t(k % coded.size());
        if (k < int(coded.size())) {
            Bytes body;
            putU16(body, 1);
            putU16(body, frame);
            body.insert(body.end(), coded[frame].begin(), coded[frame].end());
            movie.tag(61, body, true);  // VideoFrame
        }
        movie.tag(code::PlaceObject2, scene_writer::placeRatioBody(1, k == 0 ? 1 : 0, frame, k != 0));
        movie.showFrame();
    }
    return movie.finish();
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    if (argc == 3 && std::string(argv[1]) == "--write") {
        folder = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: player_redraw_bench [--write FOLDER]\n");
        return 2;
    }
    const std::vector<Bytes> coded = encodeVideo();
    if (coded.empty()) {
        std::fprintf(stderr, "player_redraw_bench: libavcodec cannot code Sorenson H.263 (flv) here\n");
        return 1;
    }
    struct Scene {
        const char* name;
        Bytes movie;
    };
    const Scene scenes[] = {{"static", staticScene()}, {"shadows", shadowScene()}, {"video", videoScene(coded)}};
    if (!folder.empty()) {
        for (const Scene& s : scenes) {
            if (!player_bench::saveMovie(folder / (std::string("redraw_") + s.name + ".swf"), s.movie)) {
                std::fprintf(stderr, "player_redraw_bench: cannot write into %s\n", folder.c_str());
                return 1;
            }
        }
    }
    std::printf("%d steps, best of %d runs, ms per step; repainted: share of the frame's pixels\n", STEPS, RUNS);
    std::printf("%-8s %-8s %10s %10s %10s %10s\n", "scene", "repaint", "step", "draw", "total", "repainted");
    double videoTotal = 0;
    bool same = true;
    std::size_t videoColours = 0;
    for (const Scene& s : scenes) {
        std::vector<std::uint32_t> changedFrame;
        for (const auto& [label, how] : {std::pair{"changed", MovieRuntime::Repaint::Changed},
                                         std::pair{"whole", MovieRuntime::Repaint::Whole}}) {
            const player_bench::MovieTiming t = player_bench::timeMovie(s.movie, RUNS, STEPS, how);
            std::printf("%-8s %-8s %10.3f %10.3f %10.3f %9.1f%%\n", s.name, label, t.stepMs, t.drawMs,
                        t.stepMs + t.drawMs, 100 * t.repaintedShare);
            if (how == MovieRuntime::Repaint::Changed) {
                changedFrame = t.lastFrame;
            } else {
                same = same && changedFrame == t.lastFrame;
            }
            if (std::string(s.name) != "video" || how != MovieRuntime::Repaint::Changed) continue;
            videoTotal = t.stepMs + t.drawMs;
            std::vector<std::uint32_t> colours = t.lastFrame;
            std::sort(colours.begin(), colours.end());
            videoColours = std::size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
        }
    }
    // The last frames repainted in part and drawn whole must be the same; a video that shows only a
    // few colours was not decoded, and its time says nothing.
    std::printf("last frames, repainted in part and drawn whole: %s\n", same ? "identical" : "DIFFERENT");
    if (videoColours < 64) {
        std::printf("video: its last frame has %zu colours; the pictures were not drawn\n", videoColours);
        return 1;
    }
    std::printf("video: %dx%d at 12 fps, %.1f ms a frame in real time: %.1f times real time (goal: 10)\n", VIDEO_W,
                VIDEO_H, VIDEO_FRAME_MS, VIDEO_FRAME_MS / videoTotal);
    return 0;
}
