// The script engine against Duktape's `duk` on the same six programs: fib (calls), closures, objects
// (constructors and methods), sieve (array stores), sort (a comparator function) and strings (join,
// split, concatenation). Ours runs each compiled movie's first-frame DoAction blocks on a fresh engine
// (engine set-up included, as duk's time includes its start-up); duk runs NAME.js as a child process.
// Each time is the best of three runs; the ratio is duk's time over ours (above 1: we are faster).
//
// Usage: script_bench [PROGRAM_FOLDER]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/script/first_frame_actions.h"
#include "player/script/conversions.h"
#include "player/script/engine.h"

// POSIX leaves this declaration to the program; runChild passes it on so that duk inherits our
// environment.
extern char** environ;

namespace {

constexpr int kRuns = 3;
const char* const kPrograms[] = {"fib", "closures", "objects", "sieve", "sort", "strings"};

// The fields may come from different runs: ms is the smallest time, output the last run's text,
// and problem stays set even if a later run succeeds.
struct Timed {
    double ms = 0;
    std::string output;  // what the last run printed, one line each
    std::string problem;  // non-empty when a run failed
};

// Returns nothing when the file cannot be opened; an empty file gives an empty vector, which
// readFirstFrameActions then rejects as too short.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A file that cannot be opened gives an empty string, not an error, so a program that prints text
// is then reported as WRONG.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Called for runs that were not ok, so a reason of None means that the script ended by a throw and
// not by a limit.
const char* abortText(script::AbortReason r) {
    switch (r) {
        case script::AbortReason::OutOfMemory: return "out of memory";
        case script::AbortReason::RecursionLimit: return "recursion limit";
        case script::AbortReason::Timeout: return "timeout";
        case script::AbortReason::StackOverflow: return "stack overflow";
        case script::AbortReason::None: break;
    }
    return "uncaught throw";
}

// Every run gets its own engine, while the blocks within a run share that engine and one timeline
// object, in tag order. A failed block does not stop the ones after it, and the run keeps the
// first problem it met.
Timed runOurs(const script_bench::FirstFrameActions& movie) {
    Timed best;
    // Larger than any real time, so the first run replaces it.
    best.ms = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        std::string output;
        std::string problem;
        // The engine lives in the inner scope, so its destruction is timed too. output is declared
        // outside that scope because the trace handler holds a reference to it.
        const auto start = std::chrono::steady_clock::now();
        {
            script::Engine engine;
            engine.setLimits(256, 600);  // a slow engine is measured, not stopped
            engine.setTraceHandler([&](std::u16string_view line) {
                output += script::toUtf8(line);
                output += '\n';
            });
            script::Object* timeline = engine.newObject();
            // The timeline is registered as a root before the first block runs and removed while
            // the engine still exists.
            engine.addRoot(timeline);
            for (const auto& block : movie.blocks) {
                const script::RunResult r = engine.runBlock(block, {movie.version, timeline, timeline});
                if (!r.ok() && problem.empty()) problem = abortText(r.aborted);
            }
            engine.removeRoot(timeline);
        }
        const double ms = msSince(start);
        if (ms < best.ms) best.ms = ms;
        best.output = std::move(output);
        if (!problem.empty()) best.problem = problem;
    }
    return best;
}

// Tries the PATH entries from left to right and returns the first executable match: with
// /usr/local/bin:/usr/bin, /usr/local/bin/duk wins over /usr/bin/duk.
std::optional<std::string> findInPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        std::string candidate(rest.substr(0, colon));
        candidate += '/';
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        // After the last entry colon is npos, and npos + 1 wraps to 0: without this case the last
        // entry would be searched again forever.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

// Runs `duk script` with its stdout captured; false when it could not be started or failed.
bool runChild(const std::string& duk, const std::string& script, std::string& output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added: its stdout must become the
    // pipe's write end before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    // argv takes pointers to non-const char, so the arguments are copied into strings that can
    // supply them.
    std::string arg0 = duk, arg1 = script;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn does no PATH search, which is why findInPath supplies a full path; it returns an
    // error number, 0 for success.
    const int rc = posix_spawn(&pid, duk.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read loop, or read would never report
    // end of file.
    close(pipeFds[1]);
    output.clear();
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    if (rc != 0) return false;
    // Waiting comes after the pipe has been drained: a child with more output than the pipe holds
    // would block in write and never exit.
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // Death by a signal counts as a failure, as does a non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The time covers starting the process, reading its output and waiting for its exit. One failed
// run out of the three is enough to set problem.
Timed runDuk(const std::string& duk, const std::string& script) {
    Timed best;
    best.ms = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        std::string output;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = runChild(duk, script, output);
        const double ms = msSince(start);
        if (!ok) best.problem = "duk failed";
        if (ms < best.ms) best.ms = ms;
        best.output = std::move(output);
    }
    return best;
}

// The same lines, whatever the final newline.
bool sameLines(std::string_view a, std::string_view b) {
    while (!a.empty() && (a.back() == '\n' || a.back() == '\r')) a.remove_suffix(1);
    while (!b.empty() && (b.back() == '\n' || b.back() == '\r')) b.remove_suffix(1);
    // Only the ends were trimmed: "1\n2\n" equals "1\n2", but a carriage return inside the text
    // still makes a difference.
    return a == b;
}

// A recorded problem takes precedence, so a program with one failed run is FAILED even when its
// last output matches.
const char* verdict(const Timed& t, const std::string& expected) {
    if (!t.problem.empty()) return "FAILED";
    return sameLines(t.output, expected) ? "ok" : "WRONG";
}

}  // namespace

// Prints one table row per program and goes on after a movie that cannot be read or parsed. The
// exit status is 0 only if our engine got "ok" for every program; duk's verdict, or its absence,
// does not change it.
int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : SCRIPT_BENCH_PROGRAMS;
    const std::optional<std::string> duk = findInPath("duk");
    if (!duk) std::printf("duk not found in PATH (Debian package duktape): timing ours only\n");

    std::printf("%-10s %10s %10s %8s  %-6s %-6s\n", "program", "ours ms", "duk ms", "ratio", "ours", "duk");
    bool allOk = true;
    for (const char* name : kPrograms) {
        const std::string base = folder + "/" + name;
        const auto file = readFile(base + ".swf");
        if (!file) {
            std::printf("%-10s cannot read %s.swf\n", name, base.c_str());
            allOk = false;
            continue;
        }
        const auto movie = script_bench::readFirstFrameActions(*file);
        if (!movie.error.empty()) {
            std::printf("%-10s %s.swf: %s\n", name, base.c_str(), movie.error.c_str());
            allOk = false;
            continue;
        }
        const std::string expected = readText(base + ".expected");
        const Timed ours = runOurs(movie);
        const char* oursVerdict = verdict(ours, expected);
        // Wrapped in a string_view to compare the text; two const char pointers would compare
        // addresses.
        allOk = allOk && std::string_view(oursVerdict) == "ok";
        if (duk) {
            const Timed theirs = runDuk(*duk, base + ".js");
            // With ours at 20 ms and duk at 50 ms the ratio column shows 50 / 20 = 2.50.
            std::printf("%-10s %10.1f %10.1f %8.2f  %-6s %-6s\n", name, ours.ms, theirs.ms, theirs.ms / ours.ms,
                        oursVerdict, verdict(theirs, expected));
        } else {
            std::printf("%-10s %10.1f %10s %8s  %-6s %-6s\n", name, ours.ms, "-", "-", oursVerdict, "-");
        }
        if (!ours.problem.empty()) std::printf("           ours stopped: %s\n", ours.problem.c_str());
        if (std::string_view(oursVerdict) == "WRONG") {
            // The trace handler ends each line with a newline, so the output is printed without
            // adding one; the "(nothing)" text brings its own.
            std::printf("           ours printed: %s", ours.output.empty() ? "(nothing)\n" : ours.output.c_str());
        }
    }
    return allOk ? 0 : 1;
}
