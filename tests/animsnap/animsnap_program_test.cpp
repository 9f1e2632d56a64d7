// The animsnap program as users run it: from the build tree, without LD_LIBRARY_PATH, on a sample
// movie, so the shipped player must be found through the program's own search path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_reading.h"

namespace {

struct ProgramRun {
    // Stays -1 for a child that did not exit normally, for example one ended by a signal. The
    // value 127 comes from the child itself when it could not redirect its output or start the
    // program.
    int exitStatus = -1;
    std::string output;  // standard output and standard error together
};

// Gives each test a fresh temporary folder for its pictures and the log, and removes it
// afterwards. The run method starts the real program in a child process and collects what it
// printed.
class AnimsnapProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "animsnap-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of the
        // string, and the folder name can be read from pattern only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // The overload with an error code does not throw on a file system error, so a failed
        // cleanup does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    ProgramRun run(const std::vector<std::string>& arguments) const {
        const std::filesystem::path log = folder_ / "log.txt";
        pid_t child = fork();
        if (child == 0) {
            // The log is truncated on each run, so a test that runs the program several times sees
            // only the output of the latest run.
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The child is a copy of the test process. It leaves through _exit so that it neither
            // runs the exit handlers of the test program nor flushes its copied output buffers a
            // second time.
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
            unsetenv("LD_LIBRARY_PATH");
            // The array holds pointers into strings owned by the caller, which stay valid up to
            // execv, and must end with a null pointer.
            std::vector<char*> argv{const_cast<char*>(ANIMSNAP_PATH)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ANIMSNAP_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        // The log is read only after the child has ended; reading earlier could miss part of its
        // output.
        waitpid(child, &status, 0);
        std::ifstream in(log);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }

    std::string at(const char* name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

const std::string SAMPLE = std::string(ANIMSNAP_SAMPLE_MOVIES) + "/landscape.swf";

TEST_F(AnimsnapProgram, WritesTheChosenFrameAtTheChosenSize) {
    ProgramRun result = run({SAMPLE, at("landscape.png"), "--size", "200x150", "--frame", "1"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    auto picture = animsnap::test::readPng(at("landscape.png"));
    ASSERT_TRUE(picture) << "a valid PNG";
    EXPECT_EQ(picture->width, 200u);
    EXPECT_EQ(picture->height, 150u);
    // The frame buffer is opaque throughout.
    for (std::size_t i = 3; i < picture->rgba.size(); i += 4) ASSERT_EQ(picture->rgba[i], 255) << "pixel " << i / 4;
    // The movie's own picture (same aspect as the stage, so no bars): dark blue sky at the top left,
    // dark green grass at the bottom.
    auto near = [&](std::uint32_t x, std::uint32_t y, int r, int g, int b) {
        // Four bytes per pixel, row by row: the point (100, 148) in a picture 200 wide starts at
        // byte (148 * 200 + 100) * 4 = 118800. Each channel may be off by 24, so the red of the
        // sky, 0x1E or 30, passes from 6 to 54.
        const std::uint8_t* p = &picture->rgba[(y * picture->width + x) * 4];
        return std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
    };
    EXPECT_TRUE(near(2, 2, 0x1E, 0x4F, 0x9C)) << "sky";
    EXPECT_TRUE(near(100, 148, 0x2F, 0x6B, 0x2A)) << "grass";
}

// A range numbers its files even when it covers a single frame, so the plain name shot.png must
// not appear. Without --size the picture is 320 x 240.
TEST_F(AnimsnapProgram, FramesRangeWritesNumberedFiles) {
    ProgramRun result = run({SAMPLE, at("shot.png"), "--frames", "all"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    auto picture = animsnap::test::readPng(at("shot-0001.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 320u);
    EXPECT_EQ(picture->height, 240u);
    EXPECT_FALSE(std::filesystem::exists(at("shot.png")));
    EXPECT_FALSE(std::filesystem::exists(at("shot-0002.png"))) << "the sample has one frame";
}

TEST_F(AnimsnapProgram, FramesPastTheFrameCountKeepStepping) {
    // The animated sample's last frame (24) runs stop(): steps past the frame count are still taken
    // and written, with the main timeline held where its script stopped it.
    const std::string orbit = std::string(ANIMSNAP_SAMPLE_MOVIES) + "/orbit.swf";
    ProgramRun range = run({orbit, at("shot.png"), "--frames", "1-26"});
    ASSERT_EQ(range.exitStatus, 0) << range.output;
    EXPECT_NE(range.output.find("frame 26 (past the movie's 24)"), std::string::npos) << range.output;
    ProgramRun single = run({orbit, at("single.png"), "--frame", "25"});
    ASSERT_EQ(single.exitStatus, 0) << single.output;

    auto pixels = [&](const char* name) {
        auto picture = animsnap::test::readPng(at(name));
        EXPECT_TRUE(picture) << name;
        return picture ? picture->rgba : std::vector<std::uint8_t>{};
    };
    // The planet stays where frame 24 put it (the stars' own timelines spin on), so step 25 is no
    // new start; and a single --frame 25 run shows the same picture.
    const auto step25 = pixels("shot-0025.png");
    ASSERT_FALSE(step25.empty());
    EXPECT_NE(step25, pixels("shot-0001.png"));
    EXPECT_NE(pixels("shot-0026.png"), pixels("shot-0002.png"));
    EXPECT_EQ(pixels("single.png"), step25);
}

TEST_F(AnimsnapProgram, TweenSampleShowsTheMorphAndTheFilters) {
    // tween.swf at its stage size: a morph from a gold star to a rose circle centred at (96, 112)
    // with a drop shadow to the lower right, and a glowing tile centred at (236, 112).
    const std::string tween = std::string(ANIMSNAP_SAMPLE_MOVIES) + "/tween.swf";
    ProgramRun result = run({tween, at("tween.png"), "--frames", "all"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    auto first = animsnap::test::readPng(at("tween-0001.png"));
    auto last = animsnap::test::readPng(at("tween-0036.png"));
    ASSERT_TRUE(first && last) << result.output;
    for (const auto* picture : {&*first, &*last}) {
        ASSERT_EQ(picture->width, 320u);
        ASSERT_EQ(picture->height, 240u);
    }
    struct Rgb {
        int r, g, b;
    };
    auto pixel = [](const animsnap::test::RgbaPicture& picture, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &picture.rgba[(y * picture.width + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    };
    auto near = [](Rgb p, Rgb want) {
        return std::abs(p.r - want.r) <= 24 && std::abs(p.g - want.g) <= 24 && std::abs(p.b - want.b) <= 24;
    };
    auto text = [](Rgb p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); };

    // The radial gradient's centre colour blends from the star's pale gold to the circle's pale rose.
    EXPECT_TRUE(near(pixel(*first, 96, 112), {0xFF, 0xF2, 0xA0})) << text(pixel(*first, 96, 112));
    EXPECT_TRUE(near(pixel(*last, 96, 112), {0xFF, 0xD0, 0xDC})) << text(pixel(*last, 96, 112));
    // The edges blend too: 54 px above the centre is inside the star's top point, outside the circle
    // (the backdrop's gradient is vertical, so the same row at the left edge is the backdrop).
    const Rgb tip = pixel(*first, 96, 58);
    EXPECT_TRUE(tip.r > 180 && tip.b < 80) << "gold star point: " << text(tip);
    EXPECT_TRUE(near(pixel(*last, 96, 58), pixel(*last, 2, 58))) << text(pixel(*last, 96, 58));

    // Just outside the circle to the lower right, inside its shadow: darker than the backdrop.
    const Rgb shaded = pixel(*last, 136, 152), open = pixel(*last, 2, 152);
    EXPECT_LT(shaded.r + shaded.g + shaded.b + 60, open.r + open.g + open.b) << text(shaded) << " vs " << text(open);
    // Above the tile's top corner, the gold glow warms the slate-blue backdrop.
    const Rgb glow = pixel(*last, 236, 60), sky = pixel(*last, 318, 60);
    EXPECT_GT(glow.r, sky.r + 20) << text(glow) << " vs " << text(sky);
    EXPECT_LT(glow.b + 20, sky.b) << text(glow) << " vs " << text(sky);
}

TEST_F(AnimsnapProgram, TraceFileIsEmptiedForTheRun) {
    // The sample has no scripts, so the run's trace is empty; what an earlier run left must be gone.
    std::ofstream(at("trace.txt")) << "a line of an earlier run\n";
    ProgramRun result = run({SAMPLE, at("out.png"), "--trace", at("trace.txt")});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(std::filesystem::exists(at("out.png")));
    ASSERT_TRUE(std::filesystem::exists(at("trace.txt")));
    EXPECT_EQ(std::filesystem::file_size(at("trace.txt")), 0u);
}

TEST_F(AnimsnapProgram, FailuresHaveTheirExitStatusAndWriteNothing) {
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string message;
    };
    const Case cases[] = {
        {{SAMPLE}, 2, "expected a movie and an output picture"},
        {{SAMPLE, at("out.png"), "--size", "0x10"}, 2, "--size wants"},
        {{at("missing.swf"), at("out.png")}, 1, "cannot read"},
        {{folder_.string(), at("out.png")}, 1, "cannot read"},
        {{SAMPLE, at("no-folder/out.png")}, 1, "cannot write"},
        {{SAMPLE, at("out.png"), "--trace", at("no-folder/trace.txt")}, 1, "cannot write the trace file"},
    };
    for (const Case& c : cases) {
        ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(at("out.png")));
    }
    std::ofstream(at("not-a-movie.swf")) << "GIF89a, not a movie at all";
    ProgramRun refused = run({at("not-a-movie.swf"), at("out.png")});
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_NE(refused.output.find("did not accept"), std::string::npos) << refused.output;
}

TEST_F(AnimsnapProgram, HelpGoesToStandardOutputWithStatusZero) {
    ProgramRun result = run({"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("usage: animsnap"), std::string::npos);
}

}  // namespace
