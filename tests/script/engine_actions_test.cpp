// Action blocks written with the test assembler and run through Engine::runBlock on a plain object as
// the timeline: what the outside compiler never emits (Try, With, DefineFunction2 register forms, the
// version 4 string actions, casts and interfaces), malformed records, and hostile scripts that must be
// stopped while the engine stays usable for the next block.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/script/conversions.h"
#include "player/script/engine.h"
#include "tests/script/action_assembler.h"

namespace script {
namespace {

// A memory budget of a fixed size, as the player's would be.
class LimitedAccount final : public MemoryAccount {
public:
    explicit LimitedAccount(std::size_t limit) : limit_(limit) {}
    // Returns false and changes nothing when the request doesn't fit, which is how the engine
    // learns that the budget is spent.
    bool reserve(std::size_t bytes) override {
        // Compares with what is left rather than adding first, so a huge request can't overflow
        // the sum. As long as releases match reservations, used_ stays within limit_ and the
        // subtraction can't wrap either.
        if (bytes > limit_ - used_) return false;
        used_ += bytes;
        return true;
    }
    void release(std::size_t bytes) override { used_ -= bytes; }
    std::size_t used() const { return used_; }

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

struct Outcome {
    RunResult result;
    std::vector<std::string> lines;
};

// One engine with a plain object as the timeline, collecting trace lines.
class Runner {
public:
    // The handler captures this, so a Runner must stay where it was built. It writes to lines_,
    // which exists by then because members are constructed before the constructor's body runs.
    explicit Runner(MemoryAccount* account = nullptr) : engine(account) {
        engine.setTraceHandler([this](std::u16string_view line) { lines_.push_back(toUtf8(line)); });
        timeline = engine.newObject();
        // The Runner holds the timeline as a raw pointer, which doesn't keep it alive for the
        // collector; as a root it survives collections between runs, along with the variables the
        // scripts left on it.
        engine.addRoot(timeline);
    }

    // Repeated calls share the engine and the timeline, so variables set by one block are there
    // for the next. A source that doesn't assemble fails the test with the assembler's line and
    // message and gives an empty Outcome.
    Outcome run(std::string_view source, int version = 7) {
        const script_test::Assembly a = script_test::assemble(source);
        if (!a.ok()) {
            ADD_FAILURE() << "line " << a.line << ": " << a.error;
            return {};
        }
        // The engine keeps decoded blocks by address, so the bytes live as long as the engine.
        blocks_.push_back(std::make_unique<std::vector<std::uint8_t>>(a.bytes));
        lines_.clear();
        Outcome out;
        // Lines arrive through the trace handler while this call runs, the report of an uncaught
        // throw among them, so they're complete once it returns.
        out.result = engine.runBlock(*blocks_.back(), {version, timeline, timeline});
        out.lines = std::move(lines_);
        lines_.clear();
        return out;
    }

    Engine engine;
    Object* timeline = nullptr;

private:
    std::vector<std::string> lines_;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> blocks_;
};

struct Case {
    const char* name;
    int version;
    const char* source;
    std::vector<std::string> lines;
};

// Gives each case a fresh engine and timeline, so no variable or function carries over. Just the
// trace is compared; a test that cares how the block ended uses Runner itself and checks the
// result.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Runner runner;
        const Outcome out = runner.run(c.source, c.version);
        EXPECT_EQ(out.lines, c.lines) << c.name;
    }
}

// A block that must still run after a hostile one.
void expectStillWorks(Runner& runner) {
    // Uses the Runner that ran the earlier block, so limits, heap and timeline are as that block
    // left them. Storing a variable and reading it back makes the check cover name lookup and
    // storage as well as the trace.
    const Outcome next = runner.run(R"(
        push "next" "ok"
        setvariable
        push "next"
        getvariable
        trace)");
    EXPECT_TRUE(next.result.ok()) << "aborted " << static_cast<int>(next.result.aborted) << ", uncaught "
                                  << next.result.uncaught;
    EXPECT_EQ(next.lines, std::vector<std::string>{"ok"});
}

// A finally body runs however the try body is left: at its end, by a throw, a return or a branch
// out of it. The pending exit resumes afterwards, so with g returning "r" the trace is f, then r
// from the caller. An inner catch that throws again still runs its own finally before the outer
// catch sees the value: "x" becomes "x!" and is traced after "inner finally".
TEST(EngineActions, TryCatchFinallyAndThrow) {
    // In the stack case one value lies below the try, and two junk values are still above it when
    // the throw takes its own. Entering the catch cuts the stack back to that one value, so the
    // first trace prints bottom and the second finds an empty stack and prints undefined. A throw
    // also crosses calls: it leaves thrower, skips the rest of middle and lands in the try of the
    // block.
    runCases({
        {"catch into a variable, then finally", 7, R"(
            try x {
              push "a"
              trace
              push "e"
              throw
              push "not reached"
              trace
            } catch {
              push "x"
              getvariable
              trace
            } finally {
              push "f"
              trace
            }
            push "end"
            trace)",
         {"a", "e", "f", "end"}},
        {"catch into a register", 7, R"(
            try r:2 {
              push "boom"
              throw
            } catch {
              push r:2
              trace
            })",
         {"boom"}},
        {"no throw: catch body skipped, finally runs", 7, R"(
            try x {
              push "try"
              trace
            } catch {
              push "catch"
              trace
            } finally {
              push "finally"
              trace
            })",
         {"try", "finally"}},
        {"finally runs after a return and the return value stays", 7, R"(
            definefunction2 g 1 0 {
              try {
                push "r"
                return
              } finally {
                push "f"
                trace
              }
            }
            push 0 "g"
            callfunction
            trace)",
         {"f", "r"}},
        {"a return in finally replaces the pending one", 7, R"(
            definefunction g {
              try {
                push "from try"
                return
              } finally {
                push "from finally"
                return
              }
            }
            push 0 "g"
            callfunction
            trace)",
         {"from finally"}},
        {"rethrow from a catch reaches the outer try after the inner finally", 7, R"(
            try outer {
              try inner {
                push "x"
                throw
              } catch {
                push "caught inner"
                trace
                push "inner"
                getvariable
                push "!"
                add2
                throw
              } finally {
                push "inner finally"
                trace
              }
            } catch {
              push "outer"
              getvariable
              trace
            })",
         {"caught inner", "inner finally", "x!"}},
        {"try without catch: finally, then the throw goes on", 7, R"(
            try e {
              try {
                push "t"
                throw
              } finally {
                push "fin"
                trace
              }
              push "not reached"
              trace
            } catch {
              push "e"
              getvariable
              trace
            })",
         {"fin", "t"}},
        {"a throw in a called function unwinds to the caller's try", 7, R"(
            definefunction thrower {
              push "deep"
              throw
            }
            definefunction middle {
              push 0 "thrower"
              callfunction
              push "not reached"
              trace
            }
            try e {
              push 0 "middle"
              callfunction
            } catch {
              push "e"
              getvariable
              trace
            })",
         {"deep"}},
        {"the stack is cut back to its height at the try", 7, R"(
            push "bottom"
            try e {
              push "junk" "junk" "thrown"
              throw
            } catch {
            }
            trace
            trace)",
         {"bottom", "undefined"}},
        {"a branch out of the try body runs finally first", 7, R"(
            try {
              push "in try"
              trace
              jump out
            } finally {
              push "finally"
              trace
            }
            push "skipped"
            trace
            out:
            push "out"
            trace)",
         {"in try", "finally", "out"}},
    });
}

// A throw that no try takes ends the whole block, not just the function it came from, so "after"
// isn't traced. With nothing on the stack, the value thrown is undefined.
TEST(EngineActions, UncaughtThrowEndsTheBlockAndTheNextOneRuns) {
    // The thrown value is converted for the log line after the block is gone: a script toString
    // runs then, and undefined follows the version's rule.
    const std::vector<Case> cases = {
        {"a string thrown from a function", 7, R"(
            definefunction f {
              push "oops"
              throw
            }
            push "before"
            trace
            push 0 "f"
            callfunction
            push "after"
            trace)",
         {"before", "uncaught exception: oops"}},
        {"undefined from an empty stack", 7, "throw", {"uncaught exception: undefined"}},
        {"undefined in v6 is empty text", 6, "throw", {"uncaught exception: "}},
        {"an object with a script toString", 7, R"(
            push "o" 0
            initobject
            setvariable
            push "o"
            getvariable
            push "toString"
            definefunction "" {
              push "custom"
              return
            }
            setmember
            push "o"
            getvariable
            throw)",
         {"uncaught exception: custom"}},
    };
    for (const Case& c : cases) {
        Runner runner;
        const Outcome thrown = runner.run(c.source, c.version);
        // The two fields are separate: a script's own throw sets uncaught, while aborted stays
        // None because no limit of the engine was hit.
        EXPECT_TRUE(thrown.result.uncaught) << c.name;
        EXPECT_EQ(thrown.result.aborted, AbortReason::None) << c.name;
        EXPECT_EQ(thrown.lines, c.lines) << c.name;
        expectStillWorks(runner);
    }
}

// The cases run under several versions because the version decides the kind of result:
// stringequals gives 1 or 0 in 4 and true in 5, and 1 divided by 0 gives the text #ERROR# in 4 but
// Infinity in 5.
TEST(EngineActions, VersionFourStringActions) {
    // stringextract takes the text, the start and, on top, the count: "hello" "2" "3" starts at
    // the second character and takes three, giving ell. mbstringextract counts characters, not the
    // two UTF-8 bytes of an accented letter, so start 2 and count 2 return the last two of three
    // characters. Numbers pushed as text are converted, which makes "10" and "10.0" equal. 9786 is
    // U+263A, encoded as E2 98 BA.
    runCases({
        {"StringLength counts bytes in v4", 4, R"(
            push "hello"
            stringlength
            trace
            push ""
            stringlength
            trace)",
         {"5", "0"}},
        {"StringExtract is 1-based; i < 1 is 1, n < 0 to the end, past the end empty", 4, R"(
            push "hello" "2" "3"
            stringextract
            trace
            push "hello" "0" "2"
            stringextract
            trace
            push "hello" "3" "-1"
            stringextract
            trace
            push "hello" "9" "2"
            stringextract
            trace)",
         {"ell", "he", "llo", ""}},
        {"MBStringExtract and MBStringLength count characters", 7, R"(
            push "\xc3\xa9t\xc3\xa9" 2 2
            mbstringextract
            trace
            push "\xc3\xa9t\xc3\xa9"
            mbstringlength
            trace)",
         {"t\xc3\xa9", "3"}},
        {"CharToAscii and AsciiToChar; empty and code 0", 4, R"(
            push "A"
            chartoascii
            trace
            push ""
            chartoascii
            trace
            push "66"
            asciitochar
            trace
            push "0"
            asciitochar
            stringlength
            trace)",
         {"65", "0", "B", "0"}},
        {"AsciiToChar takes a UTF-16 unit from v6", 6, R"(
            push 9786
            asciitochar
            trace)",
         {"\xe2\x98\xba"}},
        {"StringLess and StringEquals push 1 or 0 in v4", 4, R"(
            push "a" "b"
            stringless
            trace
            push "b" "a"
            stringless
            trace
            push "ab" "abc"
            stringless
            trace
            push "x" "x"
            stringequals
            trace
            push "x" "X"
            stringequals
            trace)",
         {"1", "0", "1", "1", "0"}},
        {"StringEquals pushes a boolean from v5", 5, R"(
            push "x" "x"
            stringequals
            trace)",
         {"true"}},
        {"v4 Equals compares numbers and gives 1/0; Not too", 4, R"(
            push "10" "10.0"
            equals
            trace
            push "1" "2"
            equals
            trace
            push "1"
            not
            trace)",
         {"1", "0", "0"}},
        {"v4 Divide by zero gives #ERROR#", 4, R"(
            push "1" "0"
            divide
            trace
            push "6" "3"
            divide
            trace)",
         {"#ERROR#", "2"}},
        {"v5 Divide by zero is IEEE", 5, R"(
            push 1 0
            divide
            trace
            push -1 0
            divide
            trace)",
         {"Infinity", "-Infinity"}},
    });
}

// Functions A, I, J and K; J.prototype implements I, A.prototype implements J; a = new A.
constexpr const char* kClasses = R"(
    definefunction A {}
    definefunction I {}
    definefunction J {}
    definefunction K {}
    push "I"
    getvariable
    push 1 "J"
    getvariable
    implementsop
    push "J"
    getvariable
    push 1 "A"
    getvariable
    implementsop
    push "a" 0 "A"
    newobject
    setvariable
)";

TEST(EngineActions, CastOpImplementsOpAndInstanceOf) {
    auto withClasses = [](const char* body) { return std::string(kClasses) + body; };
    // The last two checks have operands that can't match: 5 is a primitive value, and a on the
    // right is an object but no function. Both give false and the script goes on.
    const std::string instanceTests = withClasses(R"(
        push "a"
        getvariable
        push "A"
        getvariable
        instanceof
        trace
        push "a"
        getvariable
        push "J"
        getvariable
        instanceof
        trace
        push "a"
        getvariable
        push "I"
        getvariable
        instanceof
        trace
        push "a"
        getvariable
        push "K"
        getvariable
        instanceof
        trace
        push 5 "A"
        getvariable
        instanceof
        trace
        push "a"
        getvariable
        push "a"
        getvariable
        instanceof
        trace)");
    // strictequals compares the cast result with a itself, so a copy would trace false. A cast
    // that doesn't fit gives null, and so does a cast of the primitive "text".
    const std::string castTests = withClasses(R"(
        push "I"
        getvariable
        push "a"
        getvariable
        castop
        push "a"
        getvariable
        strictequals
        trace
        push "K"
        getvariable
        push "a"
        getvariable
        castop
        trace
        push "A"
        getvariable
        push "text"
        castop
        trace)");
    // Case holds a bare pointer, so the joined sources are kept in named strings that live to the
    // end of the test.
    runCases({
        {"instanceof through the class and its interfaces", 7, instanceTests.c_str(),
         {"true", "true", "true", "false", "false", "false"}},
        {"castop gives the object or null", 7, castTests.c_str(), {"true", "null", "null"}},
    });
}

// A with body puts its object in front of the other scopes. The write to v inside it finds v on o
// and changes it there, so o.v ends as changed while the timeline's v stays outer.
TEST(EngineActions, WithInsideFunctions) {
    // In the closure case the inner function is made and returned while o is in scope. Right after
    // the call the block reads its own v as timeline, so the return did leave the with scope, yet
    // calling g still reads "in o" through the scopes it was created with. With undefined there is
    // no object to search and length comes from the timeline; the string "abc" is wrapped and its
    // length is 3.
    runCases({
        {"with scopes reads and writes and ends with its body", 6, R"(
            push "o" 0
            initobject
            setvariable
            push "o"
            getvariable
            push "v" "inner"
            setmember
            push "v" "outer"
            setvariable
            definefunction f {
              push "o"
              getvariable
              with {
                push "v"
                getvariable
                trace
                push "v" "changed"
                setvariable
              }
              push "v"
              getvariable
              trace
            }
            push 0 "f"
            callfunction
            pop
            push "o"
            getvariable
            push "v"
            getmember
            trace
            push "v"
            getvariable
            trace)",
         {"inner", "outer", "changed", "outer"}},
        {"a return inside with leaves the scope; a closure made there keeps it", 6, R"(
            push "o" 0
            initobject
            setvariable
            push "o"
            getvariable
            push "v" "in o"
            setmember
            push "v" "timeline"
            setvariable
            definefunction mk {
              push "o"
              getvariable
              with {
                definefunction "" {
                  push "v"
                  getvariable
                  return
                }
                return
              }
            }
            push "g" 0 "mk"
            callfunction
            setvariable
            push "v"
            getvariable
            trace
            push 0 "g"
            callfunction
            trace)",
         {"timeline", "in o"}},
        {"with undefined runs the body without a scope; strings are wrapped", 6, R"(
            push "length" "none"
            setvariable
            push undefined
            with {
              push "length"
              getvariable
              trace
            }
            push "abc"
            with {
              push "length"
              getvariable
              trace
            })",
         {"none", "3"}},
    });
}

// Arguments are pushed last first, then their count and the function's name, so 3 2 1 3 "f" passes
// 1, 2 and 3. A function called by name gets the timeline as this, which is why inc can read k
// through register 1: 1 + 10 gives 11, and "x" + 10 gives x10.
TEST(EngineActions, DefineFunction2Registers) {
    // The number after the function's name is its register count: with 2, register 5 doesn't
    // exist, so a write to it is dropped and a read gives undefined. At block level register 3
    // works and register 4 doesn't. Parameters are stored after the preloads, so one assigned to
    // register 1 replaces this. A parameter held in a register has no name in the scope, hence
    // typeof a is undefined.
    runCases({
        {"preloaded this and a parameter in a register, fresh registers per call", 7, R"(
            definefunction2 inc 3 preloadthis|suppressthis|suppressarguments|suppresssuper n:r2 {
              push r:2 r:1 "k"
              getmember
              add2
              return
            }
            push "k" 10
            setvariable
            push 1 1 "inc"
            callfunction
            trace
            push "x" 1 "inc"
            callfunction
            trace)",
         {"11", "x10"}},
        {"preloads fill registers from 1 in order: this, arguments, _global", 7, R"(
            push "_global"
            getvariable
            push "gv" "G"
            setmember
            push "k" "K"
            setvariable
            definefunction2 f 4 preloadthis|preloadarguments|preloadglobal {
              push r:1 "k"
              getmember
              trace
              push r:2 "length"
              getmember
              trace
              push r:3 "gv"
              getmember
              trace
            }
            push "p" "q" 2 "f"
            callfunction
            pop)",
         {"K", "2", "G"}},
        {"suppressed arguments is no local; without the flag it is", 7, R"(
            definefunction2 s 1 suppressarguments {
              push "arguments"
              getvariable
              typeof
              trace
            }
            definefunction2 t 1 0 {
              push "arguments"
              getvariable
              push "length"
              getmember
              trace
            }
            push 0 "s"
            callfunction
            pop
            push 7 1 "t"
            callfunction
            pop)",
         {"undefined", "1"}},
        {"register parameters are no locals; register 0 means a named local", 7, R"(
            definefunction2 f 4 0 a:r1 b c:r3 {
              push r:1
              trace
              push "b"
              getvariable
              trace
              push r:3
              trace
              push "a"
              getvariable
              typeof
              trace
            }
            push 3 2 1 3 "f"
            callfunction
            pop)",
         {"1", "2", "3", "undefined"}},
        {"a parameter overwrites a preload in the same register", 7, R"(
            definefunction2 f 2 preloadthis a:r1 {
              push r:1
              trace
            }
            push "arg" 1 "f"
            callfunction
            pop)",
         {"arg"}},
        {"registers past the count read undefined and ignore writes", 7, R"(
            definefunction2 f 2 0 {
              push "v"
              storeregister 5
              pop
              push r:5
              trace
            }
            push 0 "f"
            callfunction
            pop
            push "top"
            storeregister 3
            storeregister 4
            pop
            push r:3 r:4
            trace
            trace)",
         {"undefined", "undefined", "top"}},
    });
}

// Each kind of damage has a fixed result: a branch outside the block or function body ends it, an
// unknown action is stepped over, and missing values read as undefined. The target inside+4 is the
// fifth byte of the record, and the bytes from there are run as actions of their own, one of which
// traces mid.
TEST(EngineActions, MalformedBlocks) {
    // Underflow follows the version: undefined - 1 is NaN in 7, but undefined counts as 0 in 6 and
    // gives -1. Each call has its own floor on the stack, so the three pops in f take nothing from
    // the caller; the pop after the call removes f's return value, and trace then finds keep.
    // Constants are traced from the top down, so the two indexes past the pool print undefined
    // before a.
    runCases({
        {"a branch into the middle of a record decodes from there", 7, R"(
            push "mid"
            jump inside+4
            inside: bytes 96 05 00 07 26 17 17 17
            push "after"
            trace)",
         {"mid", "after"}},
        {"a branch past the end ends the block", 7, R"(
            push "a"
            trace
            jump +100
            push "b"
            trace)",
         {"a"}},
        {"a branch before the start ends the block", 7, R"(
            push "a"
            trace
            jump -100
            push "b"
            trace)",
         {"a"}},
        {"a branch out of a function body returns undefined from it", 7, R"(
            definefunction f {
              jump +200
              push "x"
              return
            }
            push 0 "f"
            callfunction
            typeof
            trace
            push "next"
            trace)",
         {"undefined", "next"}},
        {"unknown actions are skipped, short and long", 7, R"(
            push "a"
            trace
            bytes 01 7F
            bytes A5 02 00 FF FF
            push "b"
            trace)",
         {"a", "b"}},
        {"an unknown push type ends its record; the values before it stay", 7, R"(
            bytes 96 06 00 00 61 00 0B 62 00
            trace
            trace)",
         {"a", "undefined"}},
        {"push data running past its record ends it", 7, R"(
            bytes 96 03 00 07 01 00
            trace)",
         {"undefined"}},
        {"stack underflow gives undefined, under the version's number rules", 7, R"(
            trace
            push 1
            subtract
            trace)",
         {"undefined", "NaN"}},
        {"v6 underflow is 0 in arithmetic", 6, R"(
            push 1
            subtract
            trace)",
         {"-1"}},
        {"a function cannot pop its caller's values", 7, R"(
            push "keep"
            definefunction f {
              pop
              pop
              pop
            }
            push 0 "f"
            callfunction
            pop
            trace)",
         {"keep"}},
        {"constant indexes beyond the pool push undefined", 7, R"(
            constantpool "a"
            push c:0 c:5 c:300
            trace
            trace
            trace)",
         {"undefined", "undefined", "a"}},
        {"a record cut by the end of the block", 7, R"(
            push "a"
            trace
            bytes 96 10 00 00 62)",
         {"a"}},
        {"a function body larger than the block is cut at its end", 7, R"(
            push "a"
            trace
            bytes 9B 07 00 66 00 00 00 FF 00 96 03 00 00 7A 00 26)",
         {"a"}},
    });
}

// The final count in n depends on the speed of the machine, so the test asks just that it's above
// 0, which shows that an aborted block keeps the variables it has written.
TEST(EngineActions, EndlessLoopStopsAtTheTimeout) {
    Runner runner;
    // The first limit is the call depth, the second the time allowed. The loop makes no calls, so
    // it's the short time limit that ends it.
    runner.engine.setLimits(256, 0.2);
    const Outcome out = runner.run(R"(
        push "n" 0
        setvariable
        push "before"
        trace
        loop:
        push "n" "n"
        getvariable
        increment
        setvariable
        jump loop
        push "not reached"
        trace)");
    EXPECT_EQ(out.result.aborted, AbortReason::Timeout);
    EXPECT_EQ(out.lines, std::vector<std::string>{"before"});
    // The work done stays.
    EXPECT_GT(runner.engine.toNumber(runner.engine.getMember(Value::object(runner.timeline), "n")), 0);
    // The time allowed has to start afresh for each block, or this one would be stopped as well.
    expectStillWorks(runner);
}

// f counts its entry in depth, then calls itself inside a try. The limit isn't a script exception:
// if it were, the innermost catch would trace its line and the calls would return normally.
// Instead it unwinds past the catch bodies and the block ends without output.
TEST(EngineActions, RunawayRecursionStopsAtTheDepthLimit) {
    Runner runner;
    runner.engine.setLimits(64, 10);
    const Outcome out = runner.run(R"(
        push "depth" 0
        setvariable
        definefunction f {
          push "depth" "depth"
          getvariable
          increment
          setvariable
          try e {
            push 0 "f"
            callfunction
          } catch {
            push "a try caught the limit"
            trace
          }
        }
        push 0 "f"
        callfunction
        push "not reached"
        trace)");
    EXPECT_EQ(out.result.aborted, AbortReason::RecursionLimit);
    EXPECT_TRUE(out.lines.empty()) << out.lines.front();
    const double depth = runner.engine.toNumber(runner.engine.getMember(Value::object(runner.timeline), "depth"));
    // depth counts the entries into f and the limit is 64. The range leaves room for how the
    // block's own frame and the refused call are counted.
    EXPECT_GE(depth, 60);
    EXPECT_LE(depth, 66);
    expectStillWorks(runner);
}

TEST(EngineActions, GetterAndPrototypeLoopsEnd) {
    Runner runner;
    runner.engine.setLimits(64, 10);
    // A getter that reads its own property recurses until the depth limit.
    const Outcome getter = runner.run(R"(
        push "o" 0
        initobject
        setvariable
        push null
        definefunction "" {
          push "this"
          getvariable
          push "x"
          getmember
          return
        }
        push "x" 3 "o"
        getvariable
        push "addProperty"
        callmethod
        trace
        push "o"
        getvariable
        push "x"
        getmember
        trace)");
    // Arguments are pushed last first, so addProperty gets the name x, the getter and null, and
    // its result true is traced. Reading x then calls the getter, which reads x on the same object
    // again until the limit strikes, so the second trace isn't reached.
    EXPECT_EQ(getter.result.aborted, AbortReason::RecursionLimit);
    EXPECT_EQ(getter.lines, std::vector<std::string>{"true"});
    expectStillWorks(runner);

    // Two objects whose __proto__ point at each other.
    const Outcome loop = runner.run(R"(
        push "a" 0
        initobject
        setvariable
        push "b" 0
        initobject
        setvariable
        push "a"
        getvariable
        push "__proto__" "b"
        getvariable
        setmember
        push "b"
        getvariable
        push "__proto__" "a"
        getvariable
        setmember
        push "a"
        getvariable
        push "missing"
        getmember
        trace
        definefunction F {}
        push "a"
        getvariable
        push "F"
        getvariable
        instanceof
        trace
        push "a"
        getvariable
        enumerate2
        each:
        push null
        equals2
        not
        if each
        push "listed"
        trace
        push 0 "a"
        getvariable
        push "nothing"
        callmethod
        trace)");
    // A cycle in the prototype chain has to end as an ordinary lookup; one cut off by the depth or
    // time limit would end too, but as an abort.
    EXPECT_TRUE(loop.result.ok());
    // In order: a missing member reads as undefined, instanceof finds no F on the cycle,
    // enumerate2 comes to the null that marks its end, which lets the loop fall through to listed,
    // and calling a method that doesn't exist gives undefined.
    EXPECT_EQ(loop.lines, (std::vector<std::string>{"undefined", "false", "listed", "undefined"}));
    expectStillWorks(runner);
}

// s starts with 16 characters and doubles on each pass. The assignment comes after the addition,
// so when an addition runs out of memory, s still holds the last text that was stored.
TEST(EngineActions, DoublingStringRunsOutOfMemory) {
    // 16 << 20 is 16777216 bytes. The account is declared outside the inner block so that it
    // outlives the Runner, whose engine releases its memory to it when destroyed; the check at the
    // end relies on that order.
    LimitedAccount account(16u << 20);
    {
        Runner runner(&account);
        const Outcome out = runner.run(R"(
            push "s" "xxxxxxxxxxxxxxxx"
            setvariable
            push "before"
            trace
            loop:
            push "s" "s"
            getvariable
            push "s"
            getvariable
            add2
            setvariable
            jump loop)");
        EXPECT_EQ(out.result.aborted, AbortReason::OutOfMemory);
        EXPECT_EQ(out.lines, std::vector<std::string>{"before"});
        // The shorter texts from earlier passes are garbage by now; collecting them makes room in
        // the account for the blocks that follow.
        runner.engine.collectGarbage();
        expectStillWorks(runner);
        // The largest string that fitted is still there.
        const Outcome len = runner.run(R"(
            push "s"
            getvariable
            push "length"
            getmember
            push 65536
            greater
            trace)");
        // A length over 65536 takes at least 13 doublings, since 16 * 2^12 is exactly 65536, so
        // this also shows that the abort didn't come early.
        EXPECT_EQ(len.lines, std::vector<std::string>{"true"});
    }
    EXPECT_EQ(account.used(), 0u);  // the engine gave back everything it reserved
}

// What a movie's frame script does: objects, arrays, strings, closures, all garbage by the next run.
constexpr const char* kFrameScript = R"(
    push "i" 0
    setvariable
    loop:
    push "o" "k" "v" 1
    initobject
    setvariable
    push "o"
    getvariable
    push "s" "text " "i"
    getvariable
    add2
    setmember
    push 3 2 1 3
    initarray
    push "arr"
    stackswap
    setvariable
    definefunction mk n {
      definefunction "" {
        push "n"
        getvariable
        increment
        return
      }
      return
    }
    push "f" "i"
    getvariable
    push 1 "mk"
    callfunction
    setvariable
    push "i" 0 "f"
    callfunction
    setvariable
    push "i"
    getvariable
    push 20
    less2
    if loop
)";

// Assembles once and calls runBlock directly: Runner::run would keep a new copy of the bytes for
// each of the 10000 runs, which would be memory growth of the test's own. Here the engine gets the
// same block at the same address each time.
TEST(EngineActions, HeapStaysBoundedOverManyFrames) {
    Runner runner;
    const script_test::Assembly a = script_test::assemble(kFrameScript);
    ASSERT_TRUE(a.ok()) << a.line << ": " << a.error;
    std::size_t afterWarmUp = 0;
    std::size_t highest = 0;
    for (int run = 0; run < 10000; ++run) {
        const RunResult r = runner.engine.runBlock(a.bytes, {7, runner.timeline, runner.timeline});
        ASSERT_TRUE(r.ok()) << "run " << run;
        // Collecting after each run leaves what is still reachable, so the reading shows real
        // growth and not garbage waiting for a collection.
        runner.engine.collectGarbage();
        const std::size_t inUse = runner.engine.heap().bytesInUse();
        if (run == 99) afterWarmUp = inUse;
        // Starts with the hundredth run, the one that sets afterWarmUp, so highest is never below
        // it. The 9900 later runs share the allowance of 16384 bytes: a leak of 2 bytes a run
        // would reach 19800 and fail.
        if (run >= 99 && inUse > highest) highest = inUse;
    }
    // Each pass sets i to what the closure returns, n + 1, so 20 passes take it from 0 to 20. This
    // shows that the script did its work and the steady heap isn't that of an idle block.
    EXPECT_EQ(runner.engine.toNumber(runner.engine.getMember(Value::object(runner.timeline), "i")), 20);
    // A few kilobytes of jitter (interned strings, table growth) at most, not growth with the runs.
    EXPECT_LE(highest, afterWarmUp + 16 * 1024) << "after 100 runs " << afterWarmUp << ", at most " << highest;
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// Calls keep their parameters in the frame until something needs an activation object; these are
// the things that do, each checked on what the code then sees.
TEST(EngineActions, ParametersKeptInTheFrameUntilNeeded) {
    // The closure case raises a from 1 to 2 before the closure is made and to 3 afterwards, and
    // the closure returns 3, so it shares the variable and holds no copy. With two parameters
    // called a, the arguments arrive as first, then second, and the name built from "" + "a" finds
    // second. The catch case adds 1 + 2 and then the thrown text, giving 3thrown. Deleting a gives
    // true, and reading it afterwards gives undefined.
    runCases({
        {"a var that is no parameter: the parameters stay readable", 7, R"(
            definefunction f a b {
              push "c" 10
              definelocal
              push "a"
              getvariable
              push "b"
              getvariable
              add2
              push "c"
              getvariable
              add2
              return
            }
            push 2 1 2 "f"
            callfunction
            trace)",
         {"13"}},
        {"a closure sees later writes of the parameter", 7, R"(
            definefunction f a {
              push "a" "a"
              getvariable
              increment
              setvariable
              push "g"
              definefunction "" {
                push "a"
                getvariable
                return
              }
              definelocal
              push "a" "a"
              getvariable
              increment
              setvariable
              push 0 "g"
              callfunction
              return
            }
            push 1 1 "f"
            callfunction
            trace)",
         {"3"}},
        {"with puts its object in front of the parameters", 7, R"(
            definefunction f o x {
              push "o"
              getvariable
              with {
                push "x"
                getvariable
                return
              }
            }
            push "param" "x" "in o" 1
            initobject
            push 2 "f"
            callfunction
            trace)",
         {"in o"}},
        {"a catch body reads the parameter and a var made in the try body", 7, R"(
            definefunction f a {
              try e {
                push "b" 2
                definelocal
                push "thrown"
                throw
              } catch {
                push "a"
                getvariable
                push "b"
                getvariable
                add2
                push "e"
                getvariable
                add2
                return
              }
            }
            push 1 1 "f"
            callfunction
            trace)",
         {"3thrown"}},
        {"a name made at run time finds the parameter; the later of two same names wins", 7, R"(
            definefunction f a a {
              push "" "a"
              add2
              getvariable
              return
            }
            push "second" "first" 2 "f"
            callfunction
            trace)",
         {"second"}},
        {"delete of a parameter", 7, R"(
            definefunction f a {
              push "a"
              delete2
              trace
              push "a"
              getvariable
              return
            }
            push 1 1 "f"
            callfunction
            trace)",
         {"true", "undefined"}},
    });
}

}  // namespace
}  // namespace script
