// A scripted scene against the same scene played from tags: 200 clips on a 640x480 stage, each a
// circle drawn with the drawing methods in frame 1, then moved every step. In "scripted" each
// clip's onEnterFrame moves it (_x and _y, bouncing off the stage's edges); in "tags" the same
// moves were worked out beforehand and written as PlaceObject2 moves, 200 a frame.
//
// Each variant is played on a fresh runtime: frame 1 untimed, then STEPS steps, each timed as the
// step (timers, display list, handlers, frame actions) and the drawing of the frame apart. Times
// are the best of RUNS runs, in ms per step. The last frames of both variants are compared pixel
// for pixel: they differ when scripted moves do not reach the display.
//
// Then, as a yardstick, Java2D draws the same circles the same way (ScriptedSceneJava2D, run with
// the JDK as a child process on the same clips): the same steps, best of RUNS runs, in ms per
// frame, set against our totals. Without the JDK or the class, only our figures are printed.
//
// Usage: player_scene_bench [--write FOLDER]  (--write also saves both movies there, to look at
// through animsnap, and Java2D's last frame as scene_java2d.png)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/player/movie_timing.h"
#include "player/display/movie_runtime.h"
#include "player/format/movie_index.h"
#include "player/memory_budget.h"
#include "player/raster/raster.h"
#include "tests/player/drawing_script.h"
#include "tests/player/movie_writer.h"
#include "tests/script/action_assembler.h"

namespace {

using namespace drawing_script;
using namespace movie_writer;

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int CLIPS = 200;
constexpr int STEPS = 240;
constexpr int RUNS = 3;
constexpr int RADIUS = 10;
constexpr std::uint16_t EMPTY_SPRITE = 1;

struct Clip {
    int x, y, vx, vy;
    std::uint32_t colour;
};

std::vector<Clip> startingClips() {
    std::mt19937 rng(20270103);
    std::uniform_int_distribution<int> xs(20, WIDTH - 20), ys(20, HEIGHT - 20), speed(1, 4), sign(0, 1);
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
    std::vector<Clip> clips;
    for (int i = 0; i < CLIPS; ++i) {
        const int vx = speed(rng) * (sign(rng) ? 1 : -1);
        const int vy = speed(rng) * (sign(rng) ? 1 : -1);
        clips.push_back({xs(rng), ys(rng), vx, vy, colour(rng) | 0x202020});
    }
    return clips;
}

// One move, as the scripted handler does it: step, then turn back once past an edge.
void move(int& at, int& speed, int low, int high) {
    at += speed;
    if (at < low || at > high) speed = -speed;
}

// The script of frame 1: each clip c0 ... c199 draws an outlined circle in its colour; with
// handlers, it also gets its speed and the shared move function as its onEnterFrame.
std::string frameOneScript(const std::vector<Clip>& clips, bool handlers) {
    std::vector<double> colours, vxs, vys;
    for (const Clip& c : clips) {
        colours.push_back(c.colour);
        vxs.push_back(c.vx);
        vys.push_back(c.vy);
    }
    const std::string self = reg(1);
    // this._x += this.vx; if (this._x < low || this._x > high) this.vx = -this.vx; the same for y.
    const auto axis = [&](const char* property, const char* speed, int low, int high) {
        const std::string flip = std::string("flip_") + speed, keep = std::string("keep_") + speed;
        return self + str(property) + member(self, property) + member(self, speed) + "add2\nsetmember\n" +
               member(self, property) + num(low) + "less2\nif " + flip + "\n" + member(self, property) + num(high) +
               "greater\nnot\nif " + keep + "\n" + flip + ":\n" + self + str(speed) + num(0) + member(self, speed) +
               "subtract\nsetmember\n" + keep + ":\n";
    };
    std::string code = str("colours") + array(colours) + "setvariable\n";
    if (handlers) {
        code += str("vxs") + array(vxs) + "setvariable\n" + str("vys") + array(vys) + "setvariable\n";
        code += str("move") + "definefunction2 \"\" 2 preloadthis|suppressarguments|suppresssuper {\n" +
                axis("_x", "vx", RADIUS, WIDTH - RADIUS) + axis("_y", "vy", RADIUS, HEIGHT - RADIUS) +
                "}\nsetvariable\n";
    }
    const std::string clip = reg(2), index = reg(1);
    std::string body = var("this") + str("c") + index + "add2\ngetmember\nstoreregister 2\npop\n";
    body += call(clip, "lineStyle", {num(1), num(0x000000), num(60)});
    body += call(clip, "beginFill", {var("colours") + index + "getmember\n", num(90)});
    body += ellipse(clip, num(0), num(0), num(RADIUS), num(RADIUS));
    body += call(clip, "endFill", {});
    if (handlers) {
        body += clip + str("vx") + var("vxs") + index + "getmember\nsetmember\n";
        body += clip + str("vy") + var("vys") + index + "getmember\nsetmember\n";
        body += clip + str("onEnterFrame") + var("move") + "setmember\n";
    }
    code += num(0) + "storeregister 1\npop\nloop:\n" + index + num(CLIPS) + "less2\nnot\nif done\n" + body + index +
            "increment\nstoreregister 1\npop\njump loop\ndone:\nend\n";
    return code;
}

Bytes sceneMovie(bool scripted) {
    std::vector<Clip> clips = startingClips();
    const script_test::Assembly script = script_test::assemble(frameOneScript(clips, scripted));
    if (!script.ok()) {
        std::fprintf(stderr, "player_scene_bench: script line %d: %s\n", script.line, script.error.c_str());
        std::exit(1);
    }
    MovieWriter movie(WIDTH, HEIGHT, 8);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineSprite, spriteBody(EMPTY_SPRITE, TagList().showFrame()));
    for (int i = 0; i < CLIPS; ++i) {
        Place place = Place::object(static_cast<std::uint16_t>(i + 1), EMPTY_SPRITE,
                                    Matrix::translate(clips[i].x * 20, clips[i].y * 20));
        place.name = "c" + std::to_string(i);
        movie.place2(place);
    }
    movie.tag(code::DoAction, script.bytes, true);
    movie.showFrame();
    if (scripted) return movie.finish();
    for (int frame = 1; frame <= STEPS; ++frame) {
        for (int i = 0; i < CLIPS; ++i) {
            Clip& c = clips[i];
            move(c.x, c.vx, RADIUS, WIDTH - RADIUS);
            move(c.y, c.vy, RADIUS, HEIGHT - RADIUS);
            Place change = Place::change(static_cast<std::uint16_t>(i + 1));
            change.hasMatrix = true;
            change.matrix = Matrix::translate(c.x * 20, c.y * 20);
            movie.place2(change);
        }
        if (frame == STEPS) movie.actions(Actions().stop());
        movie.showFrame();
    }
    return movie.finish();
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Java2D's ms per frame for the same clips, or nullopt with why it was not measured. The clips go
// through a file rather than a seed: both sides must start from exactly the same positions.
std::optional<double> java2dMsPerFrame(const std::string& lastFramePng, std::string& why) {
    const std::filesystem::path java = SCENE_BENCH_JAVA, classPath = SCENE_BENCH_JAVA2D_CLASS_PATH;
    std::error_code error;
    if (java.empty() || !std::filesystem::exists(java, error)) {
        why = "no java command at '" + java.string() + "'";
        return std::nullopt;
    }
    if (!std::filesystem::exists(classPath, error)) {
        why = "no compiled ScriptedSceneJava2D at " + classPath.string();
        return std::nullopt;
    }
    const std::filesystem::path sceneFile =
        std::filesystem::temp_directory_path(error) / ("player_scene_bench_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(sceneFile);
        out << WIDTH << ' ' << HEIGHT << ' ' << RADIUS << ' ' << STEPS << ' ' << RUNS << '\n';
        for (const Clip& c : startingClips()) {
            out << c.x << ' ' << c.y << ' ' << c.vx << ' ' << c.vy << ' ' << c.colour << '\n';
        }
        if (!out.flush()) {
            why = "cannot write " + sceneFile.string();
            return std::nullopt;
        }
    }
    std::string command = shellQuoted(java.string()) + " -Djava.awt.headless=true -cp " +
                          shellQuoted(classPath.string()) + " ScriptedSceneJava2D " + shellQuoted(sceneFile.string());
    if (!lastFramePng.empty()) command += " " + shellQuoted(lastFramePng);
    std::fflush(stdout);  // the child's error output lands after what we printed so far
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        std::filesystem::remove(sceneFile, error);
        why = "cannot start " + java.string();
        return std::nullopt;
    }
    std::optional<double> ms;
    char line[256];
    while (std::fgets(line, sizeof line, child)) {
        double value = 0;
        if (std::sscanf(line, "java2d ms/frame: %lf", &value) == 1) ms = value;
    }
    const int status = pclose(child);
    std::filesystem::remove(sceneFile, error);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "ScriptedSceneJava2D failed (status " + std::to_string(status) + ")";
        return std::nullopt;
    }
    if (!ms) why = "ScriptedSceneJava2D printed no figure";
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const Bytes scriptedMovie = sceneMovie(true), tagsMovie = sceneMovie(false);
    std::string java2dPng;
    if (argc == 3 && std::string(argv[1]) == "--write") {
        const std::filesystem::path folder = argv[2];
        if (!player_bench::saveMovie(folder / "scene_scripted.swf", scriptedMovie) || !player_bench::saveMovie(folder / "scene_tags.swf", tagsMovie)) {
            std::fprintf(stderr, "player_scene_bench: cannot write into %s\n", argv[2]);
            return 1;
        }
        java2dPng = (std::filesystem::path(argv[2]) / "scene_java2d.png").string();
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: player_scene_bench [--write FOLDER]\n");
        return 2;
    }
    const player_bench::MovieTiming scripted = player_bench::timeMovie(scriptedMovie, RUNS, STEPS);
    const player_bench::MovieTiming tags = player_bench::timeMovie(tagsMovie, RUNS, STEPS);
    std::printf("%d clips with drawn circles, %dx%d, %d steps, best of %d runs (ms per step)\n", CLIPS, WIDTH, HEIGHT,
                STEPS, RUNS);
    std::printf("%-10s %10s %10s %10s\n", "scene", "step", "draw", "total");
    for (const auto& [name, t] : {std::pair{"scripted", &scripted}, std::pair{"tags", &tags}}) {
        std::printf("%-10s %10.3f %10.3f %10.3f\n", name, t->stepMs, t->drawMs, t->stepMs + t->drawMs);
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < scripted.lastFrame.size(); ++i) differing += scripted.lastFrame[i] != tags.lastFrame[i];
    if (differing == 0) {
        std::printf("last frames: identical\n");
    } else {
        std::printf("last frames: %zu pixels differ (the scripted moves did not all reach the display)\n", differing);
    }

    std::string why;
    if (const std::optional<double> java2d = java2dMsPerFrame(java2dPng, why)) {
        std::printf("%-10s %32.3f ms per frame (same circles and moves, anti-aliased, TYPE_INT_ARGB)\n", "java2d",
                    *java2d);
        std::printf("java2d / our total: scripted %.2f, tags %.2f (above 1: we are faster)\n",
                    *java2d / (scripted.stepMs + scripted.drawMs), *java2d / (tags.stepMs + tags.drawMs));
    } else {
        std::printf("java2d: not measured (%s); our figures only\n", why.c_str());
    }
    return differing == 0 ? 0 : 1;
}
