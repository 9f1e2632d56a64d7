/*
 * Builds movies by joining assembler text into one script, which scriptMovie assembles and wraps
 * in a single frame. Both shared-object movies register a listener on SharedObject before calling
 * getLocal, and leave count or n alone until that listener has run. Each change is then flushed,
 * so a later run continues from the stored number.
 */
#include "tests/animhost/core/service_movies.h"

#include <cstdio>

#include "tests/script/action_assembler.h"

namespace service_movies {

using namespace drawing_script;

namespace {

// if (object.name == undefined) object.name = 0
std::string defaultToZero(const std::string& object, const std::string& name, const std::string& label) {
    // The branch is taken when the member is not undefined, so a stored value skips the assignment
    // and survives.
    return member(object, name) + "push undefined\nequals2\nnot\nif " + label + "\n" + setMember(object, name, num(0)) +
           label + ":\n";
}

// "0123456789" repeated: growingText(n) is a piece of it.
std::string digitRun() {
    std::string digits;
    // 3010 digits cover the longest piece: start 9 plus length 2999 ends at 3008, so substr never
    // comes back short.
    for (int i = 0; i < 301; ++i) digits += "0123456789";
    return digits;
}

}  // namespace

Bytes scriptMovie(const std::string& source, int width, int height) {
    const script_test::Assembly script = script_test::assemble(source + "end\n");
    if (!script.ok()) {
        std::fprintf(stderr, "service movie, line %d: %s\n", script.line, script.error.c_str());
        return {};
    }
    movie_writer::MovieWriter movie(width, height, 8);
    movie.background(0xFFFFFF);
    movie.tag(movie_writer::code::DoAction, script.bytes);
    movie.showFrame();
    return movie.finish();
}

Bytes runCounterMovie(int width, int height) {
    const std::string data = member(var("s"), "data");
    std::string listener = defaultToZero(data, "count", "counted");
    listener += setMember(data, "count", member(data, "count") + num(1) + "add2\n");
    listener += call(var("s"), "flush", {});
    listener += str("count ") + member(data, "count") + "add2\ntrace\n";
    // Must give the same value as counterColour: a count of 2 gives 0x800080.
    const std::string colour = member(data, "count") + num(0x400000) + "multiply\n" + num(0x80) + "add2\n";
    listener += call(ROOT, "beginFill", {colour, num(100)});
    listener += rectangle(ROOT, 0, 0, width, height);
    listener += call(ROOT, "endFill", {});

    std::string source = "stop\n";
    source += call(var("SharedObject"), "addListener", {str("runs"), function("s", listener)});
    source += setMember(ROOT, "so", result(var("SharedObject"), "getLocal", {str("runs")}));
    return scriptMovie(source, width, height);
}

// For n = 83 the piece starts at digit 3 and is 3071 % 3000 = 71 digits long.
std::string growingText(std::uint64_t n) { return digitRun().substr(n % 10, (n * 37) % 3000); }

Bytes growingObjectMovie() {
    const std::string heard = str("resumed ") + member(member(var("s"), "data"), "n") + "add2\ntrace\n" +
                              setMember(ROOT, "ready", "push true\n");

    const std::string data = member(member(ROOT, "so"), "data");
    // ready is undefined until the listener sets it, so frames before that jump to idle and leave
    // the stored data untouched.
    std::string frame = member(ROOT, "ready") + "not\nif idle\n";
    frame += defaultToZero(data, "n", "numbered");
    frame += setMember(data, "n", member(data, "n") + num(1) + "add2\n");
    // Evaluated after the increment above, so start and length follow the new n, by the same
    // formula as growingText.
    const std::string start = member(data, "n") + num(10) + "modulo\n";
    const std::string length = member(data, "n") + num(37) + "multiply\n" + num(3000) + "modulo\n";
    frame += setMember(data, "s", result(str(digitRun()), "substr", {start, length}));
    frame += call(member(ROOT, "so"), "flush", {});
    frame += "idle:\n";

    std::string source = "stop\n";
    source += call(var("SharedObject"), "addListener", {str("grow"), function("s", heard)});
    source += setMember(ROOT, "so", result(var("SharedObject"), "getLocal", {str("grow")}));
    source += setMember(ROOT, "onEnterFrame", function("", frame));
    return scriptMovie(source);
}

}  // namespace service_movies
