// Runaway recursion on a thread with a small stack (as a Java VM's threads have): the engine stops
// the block before the thread's stack runs out, and the engine stays usable on that thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "player/script/engine.h"
#include "tests/script/action_assembler.h"

namespace {

struct Outcome {
    script::RunResult endless;
    script::RunResult after;
    std::vector<std::u16string> lines;
};

// A toString that converts its own object: every level goes through a conversion and a call.
constexpr const char* ENDLESS = R"(
    push "o" 0
    initobject
    setvariable
    push "o"
    getvariable
    push "toString"
    definefunction "" {
      push "<" "this"
      getvariable
      add2
      return
    }
    setmember
    push "" "o"
    getvariable
    add2
    pop
)";

void* runOnSmallStack(void* out) {
    auto& outcome = *static_cast<Outcome*>(out);
    script::Engine engine;
    engine.setLimits(100000, 15);  // only the stack can stop it
    engine.setTraceHandler([&](std::u16string_view line) { outcome.lines.emplace_back(line); });
    script::Object* timeline = engine.newObject();
    const auto endless = script_test::assemble(ENDLESS);
    const auto after = script_test::assemble("push \"after\"\n trace");
    outcome.endless = engine.runBlock(endless.bytes, {7, timeline, nullptr});
    outcome.after = engine.runBlock(after.bytes, {7, timeline, nullptr});
    return nullptr;
}

TEST(EngineStack, RecursionStopsBeforeASmallThreadStackRunsOut) {
    for (std::size_t kilobytes : {256, 512}) {
        SCOPED_TRACE(kilobytes);
        Outcome outcome;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kilobytes * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, runOnSmallStack, &outcome), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(outcome.endless.aborted, script::AbortReason::StackOverflow);
        EXPECT_TRUE(outcome.after.ok());
        EXPECT_EQ(outcome.lines, std::vector<std::u16string>{u"after"});
    }
}

}  // namespace
