// Hostile movies played by the shipped player through the host core: shared-object keys that try
// to leave the store, a 100 MB variables file, a 100 MB movie, and XML built to exhaust memory or
// the stack. Each must be refused or contained, with the movie still playing afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tests/animhost/core/movie_run.h"
#include "tests/animhost/core/service_movies.h"
#include "../storage/storage_sandbox.h"

// AddressSanitizer's shadow memory and quarantine swell the resident size far past what the code
// holds, so the memory check runs in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_MOVIES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_MOVIES_ASAN 1
#endif
#endif
#ifndef HOSTILE_MOVIES_ASAN
#define HOSTILE_MOVIES_ASAN 0
#endif

namespace {

using namespace drawing_script;
using namespace service_movies;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

class HostileMovies : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("ZARP_SHARED_OBJECTS_DIR", box.root.c_str(), 1); }

    std::string trace() const { return box.base + "/trace.txt"; }
    std::string writeFile(const std::string& name, const std::string& text) const {
        const std::string path = box.base + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Everything in the sandbox's folder besides the store, its "outside" and the test's own files.
    Lines strays() const {
        Lines found;
        for (const auto& entry : fs::recursive_directory_iterator(box.base)) {
            const std::string relative = fs::relative(entry.path(), box.base).string();
            if (relative == "root" || relative.starts_with("root/") || relative == "outside") continue;
            if (relative.ends_with(".txt") || relative.ends_with(".xml")) continue;
            found.push_back(relative);
        }
        return found;
    }

    Sandbox box;
};

// ---- shared-object keys ----

TEST_F(HostileMovies, SharedObjectKeysNeverReachOutsideTheStore) {
    // Each movie asks for one object and flushes it; "null" is getLocal refusing the key, else the
    // flush's onStatus code. `stored` is the file the store holds afterwards, below its root.
    const struct {
        const char* movieName;
        const char* name;
        const char* localPath;  // null: the default, the movie's own path
        const char* heard;
        const char* stored;
    } cases[] = {
        {"/m/movie.swf", "../up", nullptr, "null", nullptr},
        {"/m/movie.swf", "a/../../up", nullptr, "null", nullptr},
        {"/m/movie.swf", "%2e%2e/up", nullptr, "null", nullptr},
        {"/../outside/movie.swf", "up", nullptr, "SharedObject.Flush.Failed", nullptr},
        {"/m/../../outside/movie.swf", "up", "/m/../../outside", "SharedObject.Flush.Failed", nullptr},
        {"/../../zarp-escaped/movie.swf", "up", nullptr, "SharedObject.Flush.Failed", nullptr},  // beside the sandbox
        {"/.../outside/movie.swf", "up", nullptr, "SharedObject.Flush.Failed", nullptr},
        {"/link/movie.swf", "up", nullptr, "SharedObject.Flush.Failed", nullptr},  // root/link -> outside
        {"/m/movie.swf", "storage.dat", "/", "SharedObject.Flush.Failed", nullptr},
        {"/%2e%2e/outside/movie.swf", "up", nullptr, "SharedObject.Flush.Success", "%2e%2e/outside/movie.swf/up"},
        {"/m/movie.swf", "sub/up", nullptr, "SharedObject.Flush.Failed", nullptr},  // no folder "sub" is made
        {"/m/movie.swf", "up", "/", "SharedObject.Flush.Success", "up"},
    };
    fs::create_directories(box.root);
    fs::create_directory_symlink(box.outside, box.root + "/link");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.movieName) + " " + c.name);
        std::vector<std::string> args{str(c.name)};
        if (c.localPath) args.push_back(str(c.localPath));
        std::string source = "stop\n" + setMember(ROOT, "so", result(var("SharedObject"), "getLocal", args));
        const std::string so = member(ROOT, "so");
        source += so + "push null\nequals2\nnot\nif made\n" + str("null") + "trace\njump done\nmade:\n";
        source += setMember(member(so, "data"), "v", num(1));
        source += setMember(so, "onStatus", function("info", member(var("info"), "code") + "trace\n"));
        source += call(so, "flush", {});
        source += "done:\n";
        const Bytes movie = scriptMovie(source);
        ASSERT_FALSE(movie.empty());

        MovieRun run(movie, c.movieName, trace());
        ASSERT_TRUE(run.loaded());
        run.step(5);
        EXPECT_EQ(run.lines(), Lines{c.heard});
        if (c.stored) {
            EXPECT_TRUE(box.exists(c.stored)) << c.stored;
        }
        EXPECT_TRUE(fs::is_empty(box.outside));
        EXPECT_EQ(strays(), Lines{});
        EXPECT_FALSE(fs::exists(fs::path(box.base).parent_path() / "zarp-escaped"));
    }
    // The counter was never overwritten by an object: it still counts the two stored objects.
    std::uint64_t objects = 0;
    for (const auto& [relative, size] : box.objectFiles()) objects += size;
    EXPECT_EQ(box.counter(), static_cast<std::int64_t>(objects));
    EXPECT_EQ(box.objectFiles().size(), 2u);
}

// ---- a 100 MB variables file ----

// Peak resident memory of this process in kB.
long PeakResidentKB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

TEST_F(HostileMovies, AHundredMegabyteVariablesFileIsRefusedAndTheNextLoadWorks) {
    // Sparse: the file costs no disk, and its bytes past the start read as zeros.
    const std::string big = writeFile("big.txt", "a=1&b=");
    ASSERT_EQ(::truncate(big.c_str(), 100l << 20), 0);
    writeFile("small.txt", "v=ok");
    const std::string self = var("this");
    std::string source = "stop\n";
    source += setMember(ROOT, "big", construct("LoadVars"));
    source += setMember(ROOT, "small", construct("LoadVars"));
    source += setMember(member(ROOT, "big"), "onLoad",
                        function("ok", traceJoined({str("big"), var("ok"), member(self, "loaded"), member(self, "a")}) +
                                           call(member(ROOT, "small"), "load", {str("small.txt")})));
    source += setMember(member(ROOT, "small"), "onLoad",
                        function("ok", traceJoined({str("small"), var("ok"), member(self, "v")})));
    source += call(member(ROOT, "big"), "load", {str("big.txt")});
    const Bytes movie = scriptMovie(source);
    ASSERT_FALSE(movie.empty());

    // A player whose memory runs out first, and one that reaches the cap on one answer (16 MiB).
    for (int memoryKB : {4096, 65536}) {
        SCOPED_TRACE(memoryKB);
        const long peakBefore = PeakResidentKB();
        MovieRun run(movie, box.base + "/vars.swf", trace(), memoryKB);
        ASSERT_TRUE(run.loaded());
        ASSERT_TRUE(run.stepUntil("small ", 8000)) << ::testing::PrintToString(run.lines());
        EXPECT_EQ(run.lines(), (Lines{"big false false undefined", "small true ok"}));
        // Never read whole: the process grew by less than the file.
        if (!HOSTILE_MOVIES_ASAN) {
            EXPECT_LT(PeakResidentKB() - peakBefore, 100l << 10);
        }
    }
}

// ---- a 100 MB movie ----

TEST_F(HostileMovies, AHundredMegabyteMovieLoadedIntoAClipIsRefusedAndTheNextLoadWorks) {
    // The host streams a compressed movie and reads an uncompressed one whole; either way the player
    // takes no more than its memory, tells the loader, and the next load works.
    movie_writer::MovieWriter small(100, 100, 8);
    small.showFrame();
    const Bytes smallMovie = small.finish();
    writeFile("small.swf", std::string(smallMovie.begin(), smallMovie.end()));
    std::string source = "stop\n";
    source += result(ROOT, "createEmptyMovieClip", {str("holder"), num(1)}) + "pop\n";
    source += setMember(ROOT, "mcl", construct("MovieClipLoader"));
    source += setMember(ROOT, "listener", num(0) + "initobject\n");
    const std::string listener = member(ROOT, "listener");
    source += setMember(listener, "onLoadStart", function("target", str("start") + "trace\n"));
    source += setMember(listener, "onLoadError",
                        function("target code", traceJoined({str("error"), var("code")}) +
                                                    call(member(ROOT, "mcl"), "loadClip",
                                                         {str("small.swf"), member(ROOT, "holder")})));
    source += setMember(listener, "onLoadInit", function("target", str("init") + "trace\n"));
    source += call(member(ROOT, "mcl"), "addListener", {listener});
    source += call(member(ROOT, "mcl"), "loadClip", {str("huge.swf"), member(ROOT, "holder")});
    const Bytes movie = scriptMovie(source);
    ASSERT_FALSE(movie.empty());

    for (const char* signature : {"CWS", "FWS"}) {
        SCOPED_TRACE(signature);
        // Sparse, as the variables file; the header announces far more than the file holds.
        const std::string huge = writeFile("huge.swf", std::string(signature) + std::string("\x08\xff\xff\xff\x7f", 5));
        ASSERT_EQ(::truncate(huge.c_str(), 100l << 20), 0);
        const long peakBefore = PeakResidentKB();
        MovieRun run(movie, box.base + "/loader.swf", trace());
        ASSERT_TRUE(run.loaded());
        ASSERT_TRUE(run.stepUntil("init", 20000)) << ::testing::PrintToString(run.lines());
        EXPECT_EQ(run.lines(), (Lines{"start", "error LoadNeverCompleted", "start", "init"}));
        // A streamed movie is given up once the player's memory is spent. (The host reads an
        // uncompressed movie file whole before the player sees any of it.)
        if (!HOSTILE_MOVIES_ASAN && std::string(signature) == "CWS") {
            EXPECT_LT(PeakResidentKB() - peakBefore, 100l << 10);
        }
    }
}

// ---- XML built to exhaust memory or the stack ----

TEST_F(HostileMovies, XmlBombsAndDeepTreesAreContainedAndTheMoviePlaysOn) {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        bomb += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<lolz>&lol9;</lolz>\n";
    writeFile("bomb.xml", bomb);
    constexpr int DEPTH = 100000;
    std::string open, close;
    for (int i = 0; i < DEPTH; ++i) {
        open += "<a>";
        close += "</a>";
    }
    writeFile("open.xml", open);         // never closed
    writeFile("deep.xml", open + close);  // well formed, 100,000 deep

    const std::string self = var("this");
    std::string source = "stop\n" + setMember(ROOT, "done", num(0)) + setMember(ROOT, "frames", num(0));
    const auto load = [&](const std::string& label, const std::string& report) {
        const std::string xml = member(ROOT, label);
        std::string code = setMember(ROOT, label, construct("XML"));
        code += setMember(xml, "ignoreWhite", "push true\n");
        code += setMember(xml, "onLoad",
                          function("ok", traceJoined({str(label), var("ok"), member(self, "status"), report}) +
                                             setMember(ROOT, "done", member(ROOT, "done") + "increment\n")));
        return code + call(xml, "load", {str(label + ".xml")});
    };
    // The bomb's entity stays as written: nothing is expanded.
    source += load("bomb", member(member(member(self, "firstChild"), "firstChild"), "nodeValue"));
    source += load("open", member(member(self, "firstChild"), "nodeName"));
    // Written back whole, and copied whole.
    const std::string toString = num(0) + self + str("toString") + "callmethod\n";
    const std::string clone = "push true\npush 1\n" + self + str("cloneNode") + "callmethod\n";
    source += load("deep", member(toString, "length") + str(" ") + "add2\n" +
                               member(num(0) + clone + str("toString") + "callmethod\n", "length") + "add2\n");
    // Every frame counts itself, and frame 300 says so: the movie still plays, whatever the loads did.
    std::string frame = setMember(ROOT, "frames", member(ROOT, "frames") + "increment\n");
    frame += member(ROOT, "frames") + num(300) + "equals2\nnot\nif counted\n" + str("frame 300") + "trace\ncounted:\n";
    // Once all three have arrived: enough garbage for collections that walk the deep trees.
    frame += member(ROOT, "done") + num(3) + "equals2\nnot\nif wait\n";
    frame += setMember(ROOT, "done", num(4));
    frame += str("i") + num(0) + "setvariable\n";
    frame += "fill:\n" + var("i") + num(200000) + "less2\nnot\nif filled\n";
    frame += setMember(ROOT, "junk", num(0) + "initobject\n");
    frame += str("i") + var("i") + "increment\nsetvariable\njump fill\nfilled:\n";
    frame += traceJoined({str("alive"), member(member(member(ROOT, "deep"), "firstChild"), "nodeName")});
    frame += "wait:\n";
    source += setMember(ROOT, "onEnterFrame", function("", frame));
    const Bytes movie = scriptMovie(source);
    ASSERT_FALSE(movie.empty());

    // With room, the deep tree is written back and copied whole; without, the block that runs out
    // is stopped and reported (1, out of memory) and the movie plays on.
    const std::string written = std::to_string(7 * DEPTH - 2);  // the innermost element is "<a />"
    const struct {
        int memoryKB;
        Lines heard;
        bool outOfMemory;
    } cases[] = {
        {262144, {"bomb true 0 &lol9;", "open true -9 a", "deep true 0 " + written + " " + written, "alive a", "frame 300"},
         false},
        {16384, {"bomb true 0 &lol9;", "frame 300"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memoryKB);
        MovieRun run(movie, box.base + "/xml.swf", trace(), c.memoryKB);
        ASSERT_TRUE(run.loaded());
        bool outOfMemory = false;
        for (int i = 0; i < 310; ++i) {  // the handler runs from the second frame on
            run.step();
            outOfMemory = outOfMemory || errorCode(*run.host) == 1;
        }
        EXPECT_EQ(run.lines(), c.heard);
        EXPECT_EQ(outOfMemory, c.outOfMemory);
    }
}

}  // namespace
