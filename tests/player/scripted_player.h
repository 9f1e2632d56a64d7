// Scripts for byte-built movies written with the test assembler, and a player of such a movie on
// the stub host (whose device font is 10 px above and 3 px below the baseline and 6 px per
// character) with the traced lines collected and the display reachable from the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/display/movie_runtime.h"
#include "player/player_state.h"
#include "player/script/conversions.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/script/action_assembler.h"

namespace scripted {

using movie_writer::Bytes;
using Lines = std::vector<std::string>;

// An action block (a DoAction body); source that does not assemble fails the test.
inline Bytes block(const std::string& source) {
    const script_test::Assembly a = script_test::assemble(source + "\nend\n");
    EXPECT_TRUE(a.ok()) << "line " << a.line << ": " << a.error << "\n" << source;
    return a.bytes;
}

// Expressions: assembler text that pushes one value.
inline std::string text(const std::string& s) {
    std::string quoted;
    for (char c : s) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        if (c == '\r' || c == '\n') {
            quoted += c == '\r' ? "\\x0d" : "\\n";
            continue;
        }
        quoted.push_back(c);
    }
    return "push \"" + quoted + "\"\n";
}
inline std::string number(double n) {
    std::string s = std::to_string(n);
    if (n == static_cast<long long>(n)) s = std::to_string(static_cast<long long>(n));
    return "push " + s + "\n";
}
inline std::string flag(bool b) { return b ? "push true\n" : "push false\n"; }
inline std::string null() { return "push null\n"; }
inline std::string var(const std::string& name) { return text(name) + "getvariable\n"; }
inline std::string member(const std::string& object, const std::string& name) {
    return object + text(name) + "getmember\n";
}
// object.method(args...) and new Class(args...), arguments given as expressions.
inline std::string call(const std::string& object, const std::string& method,
                        const std::vector<std::string>& args = {}) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + number(static_cast<double>(args.size())) + object + text(method) + "callmethod\n";
}
inline std::string construct(const std::string& cls, const std::vector<std::string>& args = {}) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + number(static_cast<double>(args.size())) + text(cls) + "newobject\n";
}
// Statements.
inline std::string setVar(const std::string& name, const std::string& value) {
    return text(name) + value + "setvariable\n";
}
inline std::string setMember(const std::string& object, const std::string& name, const std::string& value) {
    return object + text(name) + value + "setmember\n";
}
inline std::string drop(const std::string& expression) { return expression + "pop\n"; }
inline std::string say(const std::string& line) { return text(line) + "trace\n"; }
// trace() of the values joined by spaces.
inline std::string traceJoined(const std::vector<std::string>& parts) {
    std::string out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) out += text(" ") + "add2\n" + parts[i] + "add2\n";
    return out + "trace\n";
}
inline std::string self() { return var("this"); }

class Player {
public:
    explicit Player(const Bytes& movie, int width = 100, int height = 100, const char* url = "file://test.swf")
        : host(width, height) {
        EXPECT_TRUE(host.load(movie, url));
        script::Engine* e = bridge().engine();
        EXPECT_NE(e, nullptr);
        if (e) e->setTraceHandler([this](std::u16string_view line) { lines.push_back(script::toUtf8(line)); });
    }

    void step(int times = 1) { host.step(times); }
    player::MovieRuntime& runtime() { return *host.state().runtime; }
    player::ScriptBridge& bridge() { return runtime().scripts(); }
    script::Engine& engine() { return *bridge().engine(); }
    // The text field of that name in the main timeline, or null.
    player::TextField* field(const std::string& name) {
        for (auto& [depth, object] : runtime().root().displayList) {
            if (object.field && object.name == name) return object.field.get();
        }
        return nullptr;
    }
    player::DisplayObject* object(const std::string& name) {
        for (auto& [depth, object] : runtime().root().displayList) {
            if (object.name == name) return &object;
        }
        return nullptr;
    }

    player_test::StubHost host;
    Lines lines;
};

// A movie of the given frames, each one DoAction of that source, on a 100 x 100 px stage.
inline Bytes framesMovie(const std::vector<std::string>& frames, std::uint8_t version = 8) {
    movie_writer::MovieWriter movie(100, 100, version);
    for (const std::string& source : frames) {
        movie.tag(movie_writer::code::DoAction, block(source));
        movie.showFrame();
    }
    return movie.finish();
}

}  // namespace scripted
