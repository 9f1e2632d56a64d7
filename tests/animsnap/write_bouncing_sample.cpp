// Writes the scripted sample movie (bouncing.swf): 48 frames, the first with a DoAction that keeps
// five balls in an array and sets the root's onEnterFrame to a function that moves them (gravity,
// walls, floor) and draws the whole scene again with the drawing methods: a gradient sky and
// floor, a shadow under each ball that grows and darkens as the ball comes down, and the balls as
// radial gradients lit from the upper left. The script is written in the tests' action assembler.
// Run by hand: cmake --build <build> --target sample_movies (it writes into samples/movies).
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tests/animsnap/sample_writer_main.h"
#include "tests/player/drawing_script.h"
#include "tests/player/movie_writer.h"
#include "tests/script/action_assembler.h"

namespace {

using namespace drawing_script;
using namespace movie_writer;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr double FLOOR = 200;
constexpr double GRAVITY = 0.6;
constexpr int FRAMES = 48;

struct Ball {
    double x, y, vx, vy, r;
    std::uint32_t colour, dark;
};

const std::vector<Ball> BALLS = {
    {40, 40, 3, 0, 18, 0xE04848, 0x601010},   {120, 90, -2, -3, 14, 0x48B0E0, 0x103860},
    {200, 30, 4, 1, 22, 0xF0C040, 0x705010},  {270, 120, -3, -5, 12, 0x60D070, 0x105020},
    {160, 150, 2, -7, 16, 0xC070E0, 0x401060},
};

// Registers of the frame function: 1 this (preloaded), 2 the index, 3 the ball, 4 the array,
// 5 a shadow's horizontal radius.
const std::string THIS = reg(1), BALL = reg(3);

std::string ballField(const char* name) { return member(BALL, name); }

std::string setField(const char* name, const std::string& value) {
    return BALL + str(name) + value + "setmember\n";
}

// for (r2 = 0; r2 < balls.length; ++r2) { r3 = balls[r2]; body }
std::string forEachBall(const std::string& label, const std::string& body) {
    return num(0) + "storeregister 2\npop\n" + label + ":\n" + reg(2) + member(reg(4), "length") +
           "less2\nnot\nif " + label + "_done\n" + reg(4) + reg(2) + "getmember\nstoreregister 3\npop\n" + body +
           reg(2) + "increment\nstoreregister 2\npop\njump " + label + "\n" + label + "_done:\n";
}

// if (a > b) { body }
std::string ifGreater(const std::string& label, const std::string& a, const std::string& b, const std::string& body) {
    return a + b + "greater\nnot\nif " + label + "\n" + body + label + ":\n";
}

std::string negateField(const char* name) { return setField(name, num(0) + ballField(name) + "subtract\n"); }

std::string moveBall() {
    std::string code;
    code += setField("vy", ballField("vy") + num(GRAVITY) + "add2\n");
    code += setField("x", ballField("x") + ballField("vx") + "add2\n");
    code += setField("y", ballField("y") + ballField("vy") + "add2\n");
    const std::string rightWall = num(WIDTH) + ballField("r") + "subtract\n";
    const std::string floor = num(FLOOR) + ballField("r") + "subtract\n";
    code += ifGreater("left", ballField("r"), ballField("x"), setField("x", ballField("r")) + negateField("vx"));
    code += ifGreater("right", ballField("x"), rightWall, setField("x", rightWall) + negateField("vx"));
    code += ifGreater("bottom", ballField("y"), floor, setField("y", floor) + negateField("vy"));
    return code;
}

std::string drawShadow() {
    // Radius r * (0.4 + 0.6 y / FLOOR), alpha 15 + 0.3 y: larger and darker near the floor.
    std::string code = ballField("r") + num(0.4) + "multiply\n" + ballField("r") + ballField("y") + "multiply\n" +
                       num(0.6 / FLOOR) + "multiply\nadd2\nstoreregister 5\npop\n";
    code += call(THIS, "beginFill", {num(0x000000), plusTimes(num(15), ballField("y"), 0.3)});
    code += ellipse(THIS, ballField("x"), num(FLOOR + 4), reg(5), reg(5) + num(0.28) + "multiply\n");
    code += call(THIS, "endFill", {});
    return code;
}

std::string drawBall() {
    // The gradient's centre sits up and left of the ball's, its radius reaching the far edge.
    const std::string colours = ballField("dark") + ballField("colour") + num(0xFFFFFF) + num(3) + "initarray\n";
    const std::string box = object({{"matrixType", str("box")},
                                    {"x", plusTimes(ballField("x"), ballField("r"), -1.85)},
                                    {"y", plusTimes(ballField("y"), ballField("r"), -1.85)},
                                    {"w", plusTimes(num(0), ballField("r"), 3)},
                                    {"h", plusTimes(num(0), ballField("r"), 3)},
                                    {"r", num(0)}});
    std::string code = call(THIS, "lineStyle", {num(1), ballField("dark"), num(70)});
    code += call(THIS, "beginGradientFill",
                 {str("radial"), colours, array({100, 100, 100}), array({0, 110, 255}), box});
    code += ellipse(THIS, ballField("x"), ballField("y"), ballField("r"), ballField("r"));
    code += call(THIS, "endFill", {});
    code += call(THIS, "lineStyle", {});
    return code;
}

std::string frameFunction() {
    std::string body = call(THIS, "clear", {});
    const auto verticalBox = [](double top, double bottom) {
        return object({{"matrixType", str("box")}, {"x", num(0)}, {"y", num(top)}, {"w", num(WIDTH)},
                       {"h", num(bottom - top)}, {"r", num(std::numbers::pi / 2)}});
    };
    body += call(THIS, "beginGradientFill",
                 {str("linear"), array({0x0B1630, 0x2E4676}), array({100, 100}), array({0, 255}), verticalBox(0, FLOOR)});
    body += rectangle(THIS, 0, 0, WIDTH, FLOOR);
    body += call(THIS, "beginGradientFill",
                 {str("linear"), array({0x9AA6C0, 0x4A5670}), array({100, 100}), array({0, 255}),
                  verticalBox(FLOOR, HEIGHT)});
    body += rectangle(THIS, 0, FLOOR, WIDTH, HEIGHT);
    body += call(THIS, "endFill", {});
    body += call(THIS, "lineStyle", {num(2), num(0xC8D4F0), num(100)});
    body += call(THIS, "moveTo", {num(0), num(FLOOR)}) + call(THIS, "lineTo", {num(WIDTH), num(FLOOR)});
    body += call(THIS, "lineStyle", {});
    body += var("balls") + "storeregister 4\npop\n";
    // Shadows first, so no ball is ever under another's shadow.
    body += forEachBall("move", moveBall() + drawShadow());
    body += forEachBall("draw", drawBall());
    return "definefunction2 \"\" 6 preloadthis|suppressarguments|suppresssuper {\n" + body + "}\n";
}

std::string frameScript() {
    std::string code = str("balls");
    for (auto it = BALLS.rbegin(); it != BALLS.rend(); ++it) {
        code += object({{"x", num(it->x)}, {"y", num(it->y)}, {"vx", num(it->vx)}, {"vy", num(it->vy)},
                        {"r", num(it->r)}, {"colour", num(it->colour)}, {"dark", num(it->dark)}});
    }
    code += num(static_cast<double>(BALLS.size())) + "initarray\nsetvariable\n";
    code += var("this") + str("onEnterFrame") + frameFunction() + "setmember\n";
    // The first frame is drawn by the same function; the handler runs from the next frame on.
    code += call(var("this"), "onEnterFrame", {});
    // One line for the trace file, made by the script itself.
    code += var("balls") + str("length") + "getmember\n" + str(" balls bouncing") + "add2\ntrace\n";
    return code + "end\n";
}

Bytes bouncingMovie() {
    const script_test::Assembly script = script_test::assemble(frameScript());
    if (!script.ok()) {
        std::fprintf(stderr, "write_bouncing_sample: script line %d: %s\n", script.line, script.error.c_str());
        return {};
    }
    MovieWriter movie(WIDTH, HEIGHT, 8);
    movie.frameRate88 = 24 << 8;
    movie.background(0x000000);
    movie.tag(code::DoAction, script.bytes, true);
    movie.showFrame();
    // Empty frames give the snapshots of every frame something to show; the last one stops the
    // timeline, and the handler goes on.
    for (int frame = 1; frame < FRAMES; ++frame) {
        if (frame == FRAMES - 1) movie.actions(Actions().stop());
        movie.showFrame();
    }
    return movie.finish(true);
}

}  // namespace

int main(int argc, char** argv) {
    return sample_writer::writeSample(argc, argv, "write_bouncing_sample", "bouncing.swf", bouncingMovie);
}
