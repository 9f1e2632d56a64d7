// Scripts as the player runs them, step by step: memory over thousands of frames, scripts stopped by
// the movie's limits (the host hears why, later frames still run), timers on the player's clock, and
// trace() lines in the trace file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/player/player_harness.h"
#include "tests/player/movie_writer.h"
#include "tests/script/action_assembler.h"

namespace {

using namespace movie_writer;
using player_test::StubHost;

Bytes assembled(std::string_view source) {
    const script_test::Assembly a = script_test::assemble(source);
    EXPECT_TRUE(a.ok()) << a.error << " (line " << a.line << ")";
    return a.bytes;
}

// A movie of version 8 whose frames run these blocks, in order.
Bytes scriptedMovie(const std::vector<std::string>& frames, const Bytes& limits = {}) {
    MovieWriter movie(100, 100, 8);
    if (!limits.empty()) movie.tag(65, limits);
    for (const std::string& frame : frames) {
        movie.tag(code::DoAction, assembled(frame), true);
        movie.showFrame();
    }
    return movie.finish();
}

// trace() lines of the players made while it lives.
class TraceFile {
public:
    TraceFile() : path_(std::filesystem::temp_directory_path() / ("script-trace-" + std::to_string(::getpid()) + ".txt")) {
        std::filesystem::remove(path_);
        ::setenv("ZARP_PLAYER_TRACE", path_.c_str(), 1);
    }
    ~TraceFile() {
        ::unsetenv("ZARP_PLAYER_TRACE");
        std::filesystem::remove(path_);
    }
    std::string text() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path path_;
};

// An onEnterFrame that makes objects, arrays, a closure and strings every frame and keeps a
// bounded list of results: what it leaves behind is garbage.
constexpr const char* BUSY_FRAME = R"(
    push "keep" 0
    initarray
    definelocal
    push "n" 0
    setvariable
    push "this"
    getvariable
    push "onEnterFrame"
    definefunction "" {
      push "o" "a" 1 "b" "x" "n"
      getvariable
      add2
      push 2
      initobject
      definelocal
      push "arr" 3 2 1 3
      initarray
      push "o"
      getvariable
      push "o"
      getvariable
      push 3
      initarray
      definelocal
      push "f"
      definefunction "" {
        push "arr"
        getvariable
        push "length"
        getmember
        return
      }
      definelocal
      push 0 "f"
      callfunction
      push 1 "keep"
      getvariable
      push "push"
      callmethod
      pop
      push "keep"
      getvariable
      push "length"
      getmember
      push 50
      greater
      not
      if skip
      push 0 "keep"
      getvariable
      push "shift"
      callmethod
      pop
    skip:
      push "n" "n"
      getvariable
      increment
      setvariable
    }
    setmember
    stop
)";

TEST(ScriptMovie, ABusyScriptKeepsSteadyMemoryOverTenThousandFrames) {
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(scriptedMovie({BUSY_FRAME})));
    host.step(100);
    host.state().runtime->scripts().collectGarbage();
    const std::size_t settled = host.state().budget.used();
    host.step(10000);
    host.state().runtime->scripts().collectGarbage();
    EXPECT_EQ(host.state().budget.used(), settled);
    EXPECT_TRUE(host.errors.empty());
    // The handler ran on every frame after the first, whose actions set it up after the
    // enterFrame phase.
    script::Engine* engine = host.state().runtime->scripts().engine();
    ASSERT_NE(engine, nullptr);
    const script::Value root = script::Value::object(host.state().runtime->root().scriptObject);
    EXPECT_EQ(engine->toNumber(engine->getMember(root, "n")), 10099);
}

TEST(ScriptMovie, StoppedScriptsAreReportedAndLaterFramesRun) {
    struct Case {
        const char* name;
        std::string firstFrame;
        Bytes limits;  // ScriptLimits: recursion depth, seconds
        std::int16_t code;
    };
    const Case cases[] = {
        {"endless loop past a one-second limit", "loop:\n jump loop", {0, 1, 1, 0}, 4},
        {"recursion past the default depth",
         "definefunction deep {\n push 0 \"deep\"\n callfunction\n return\n }\n push 0 \"deep\"\n callfunction", {}, 2},
        {"recursion past the movie's depth of 10",
         "definefunction deep {\n push 0 \"deep\"\n callfunction\n return\n }\n push 0 \"deep\"\n callfunction",
         {10, 0, 15, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceFile trace;
        StubHost host(100, 100);
        ASSERT_TRUE(host.load(scriptedMovie({c.firstFrame, "push \"second\"\n trace\n stop"}, c.limits)));
        host.step(2);
        EXPECT_EQ(host.errors, std::vector<std::int16_t>{c.code});
        EXPECT_EQ(trace.text(), "second\n");
    }
}

TEST(ScriptMovie, IntervalsRunOnThePlayersClock) {
    // setInterval(tick, 100): tick traces the clock the script sees at each run.
    TraceFile trace;
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(scriptedMovie({R"(
        definefunction tick {
          bytes 34
          trace
        }
        push 100 "tick"
        getvariable
        push 2 "setInterval"
        callfunction
        pop
        stop)"})));
    auto& scripts = host.state().runtime->scripts();
    const double clock[] = {0, 50, 99, 100, 150, 230, 235, 400};
    for (double ms : clock) {
        scripts.setClock(ms);
        host.step();
    }
    // Set at 0, due at 100; each run sets the next due time 100 ms after the clock it ran at.
    EXPECT_EQ(trace.text(), "100\n230\n400\n");
}

TEST(ScriptMovie, TraceLinesAreWrittenAsUtf8InOrder) {
    TraceFile trace;
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(scriptedMovie({"push \"caf\xc3\xa9\"\n trace\n push 1 2\n add2\n trace", "push undefined\n trace\n stop"})));
    host.step(3);
    EXPECT_EQ(trace.text(), "caf\xc3\xa9\n3\nundefined\n");
}

}  // namespace
