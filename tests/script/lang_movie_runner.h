// Runs the test movies of tests/movies straight through a script engine, without the display: the
// DoAction blocks of each frame, in file order, on a plain object standing in for the root timeline,
// with the trace lines collected. Only what that takes is read of the file: the header, the tag
// stream, DoAction and ShowFrame tags.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace script::test {

using Bytes = std::vector<std::uint8_t>;

inline std::optional<Bytes> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ActionMovie {
    int version = 0;
    std::vector<std::vector<Bytes>> frames;  // the DoAction bodies of each frame, in file order
};

// The movie's version and action blocks; an error message instead when the file is not one.
inline std::optional<ActionMovie> readActionMovie(const Bytes& file, std::string& error) {
    if (file.size() < 8 || !((file[0] == 'F' || file[0] == 'C') && file[1] == 'W' && file[2] == 'S')) {
        error = "not a movie file";
        return std::nullopt;
    }
    ActionMovie movie;
    movie.version = file[3];
    const std::uint32_t total = file[4] | file[5] << 8 | file[6] << 16 | static_cast<std::uint32_t>(file[7]) << 24;
    if (total < 8 || total > (1u << 24)) {
        error = "implausible length";
        return std::nullopt;
    }
    Bytes body;
    if (file[0] == 'C') {
        body.resize(total - 8);
        uLongf size = body.size();
        if (uncompress(body.data(), &size, file.data() + 8, file.size() - 8) != Z_OK || size != body.size()) {
            error = "bad compressed body";
            return std::nullopt;
        }
    } else {
        body.assign(file.begin() + 8, file.end());
    }
    if (body.empty()) {
        error = "no header";
        return std::nullopt;
    }
    const std::size_t rectBits = 5 + 4 * static_cast<std::size_t>(body[0] >> 3);
    std::size_t pos = (rectBits + 7) / 8 + 4;  // frame rectangle, rate, count
    movie.frames.emplace_back();
    while (pos + 2 <= body.size()) {
        const unsigned head = body[pos] | body[pos + 1] << 8;
        pos += 2;
        const unsigned code = head >> 6;
        std::size_t length = head & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > body.size()) break;
            length = body[pos] | body[pos + 1] << 8 | body[pos + 2] << 16 | static_cast<std::size_t>(body[pos + 3]) << 24;
            pos += 4;
        }
        if (length > body.size() - pos) {
            error = "tag past the end";
            return std::nullopt;
        }
        if (code == 0) break;                                   // End
        if (code == 1) movie.frames.emplace_back();             // ShowFrame
        if (code == 12) movie.frames.back().emplace_back(body.begin() + pos, body.begin() + pos + length);
        pos += length;
    }
    if (movie.frames.back().empty()) movie.frames.pop_back();
    return movie;
}

inline std::vector<std::string> textLines(const Bytes& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(std::string(text.begin(), text.end()));
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// What a movie run gives: the trace lines (UTF-8) and how each block ended.
struct MovieRun {
    std::vector<std::string> lines;
    std::vector<RunResult> blocks;
};

// Runs every frame of the movie in order on a fresh engine charged to `account` (null: unlimited).
inline MovieRun runActionMovie(const ActionMovie& movie, MemoryAccount* account = nullptr) {
    MovieRun run;
    Engine engine(account);
    engine.setTraceHandler([&](std::u16string_view line) { run.lines.push_back(toUtf8(line)); });
    Object* timeline = engine.newObject();
    engine.addRoot(timeline);
    for (const auto& frame : movie.frames) {
        for (const Bytes& block : frame) {
            BlockContext context;
            context.version = movie.version;
            context.timeline = timeline;
            run.blocks.push_back(engine.runBlock(block, context));
        }
    }
    engine.removeRoot(timeline);
    return run;
}

}  // namespace script::test
