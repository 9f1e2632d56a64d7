// Writes input.swf, the movie the desktop tests click and type into: a 200 x 150 stage at 24 fps on
// light grey, stopped at frame 1, which shows a red button (20,20)-(100,80) and a black ellipse
// around (65,117) whose curved edges tell a movie drawn at a size from a scaled bitmap. Pressing the
// button goes to frame 2, which adds a green square (120,20)-(180,80); the key K with its character
// "k" goes to frame 3 through a Key listener, which shows a blue square (120,90)-(180,140) instead;
// the wheel turned away from the user goes to frame 4 through a Mouse listener, which shows a yellow
// square there instead.
#include <cstdio>
#include <fstream>

#include "tests/player/movie_writer.h"
#include "tests/player/scene_writer.h"
#include "tests/script/action_assembler.h"

namespace {

using namespace movie_writer;

constexpr int TWIPS = 20;

Rect pixels(int x0, int y0, int x1, int y1) { return {x0 * TWIPS, x1 * TWIPS, y0 * TWIPS, y1 * TWIPS}; }

// listener = new Object(); listener.onKeyDown = function () { if (Key.getCode() == 75 &&
// Key.getAscii() == 107) _root.gotoAndStop(3); }; listener.onMouseWheel = function (delta) {
// if (delta > 0) _root.gotoAndStop(4); }; Key.addListener(listener); Mouse.addListener(listener); stop();
constexpr const char* KEY_SCRIPT = R"(
    push "listener" 0 "Object"
    newobject
    setvariable
    push "listener"
    getvariable
    push "onKeyDown"
    definefunction "" {
      push 0 "Key"
      getvariable
      push "getCode"
      callmethod
      push 75
      equals2
      not
      if done
      push 0 "Key"
      getvariable
      push "getAscii"
      callmethod
      push 107
      equals2
      not
      if done
      push 3 1 "_root"
      getvariable
      push "gotoAndStop"
      callmethod
      pop
      done:
    }
    setmember
    push "listener"
    getvariable
    push "onMouseWheel"
    definefunction "" delta {
      push "delta"
      getvariable
      push 0
      greater
      not
      if away
      push 4 1 "_root"
      getvariable
      push "gotoAndStop"
      callmethod
      pop
      away:
    }
    setmember
    push "listener"
    getvariable
    push 1 "Key"
    getvariable
    push "addListener"
    callmethod
    pop
    push "listener"
    getvariable
    push 1 "Mouse"
    getvariable
    push "addListener"
    callmethod
    pop
    stop
    end
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_input_movie OUT.swf\n");
        return 2;
    }
    const script_test::Assembly script = script_test::assemble(KEY_SCRIPT);
    if (!script.ok()) {
        std::fprintf(stderr, "write_input_movie: script line %d: %s\n", script.line, script.error.c_str());
        return 1;
    }
    enum : std::uint16_t { BUTTON_SHAPE = 1, BUTTON = 2, GREEN = 3, BLUE = 4, ELLIPSE = 5, YELLOW = 6 };
    MovieWriter movie(200, 150);
    movie.frameRate88 = 24 << 8;
    movie.background(0xE0E0E0);
    movie.tag(code::DefineShape3, rectangleShape(BUTTON_SHAPE, pixels(20, 20, 100, 80), 0xFFE02020u), true);
    // The press (over-up to over-down) goes to frame 2 and stays there.
    const scene_writer::ButtonCondition press{0x004, 0, Actions().gotoFrame(1).stop().body()};
    movie.tag(scene_writer::scene_tag::DefineButton2,
              scene_writer::button2Body(BUTTON, {{0x0F, BUTTON_SHAPE, 1, Matrix{}, ColorTransform{}, {}, {}}}, {press}),
              true);
    movie.tag(code::DefineShape3, rectangleShape(GREEN, pixels(120, 20, 180, 80), 0xFF20B020u), true);
    movie.tag(code::DefineShape3, rectangleShape(BLUE, pixels(120, 90, 180, 140), 0xFF2040E0u), true);
    movie.tag(code::DefineShape3, rectangleShape(YELLOW, pixels(120, 90, 180, 140), 0xFFE0C020u), true);
    movie.tag(code::DefineShape3, ellipseShape(ELLIPSE, 65 * TWIPS, 117 * TWIPS, 40 * TWIPS, 22 * TWIPS, 0xFF000000u),
              true);
    movie.place2(Place::object(1, BUTTON));
    movie.place2(Place::object(4, ELLIPSE));
    movie.tag(code::DoAction, script.bytes, true);
    movie.showFrame();
    movie.place2(Place::object(2, GREEN));
    movie.showFrame();
    movie.remove2(2);
    movie.place2(Place::object(3, BLUE));
    movie.showFrame();
    movie.remove2(3);
    movie.place2(Place::object(5, YELLOW));
    movie.showFrame();
    const Bytes bytes = movie.finish();

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "write_input_movie: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
