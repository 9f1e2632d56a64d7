/*
 * Turns movie bytes into an index of frames and definitions. loadMovie checks the header, builds
 * one uncompressed buffer, then walks the tag stream twice through nextTag: once in indexTimeline
 * to group control tags by frame, and once to gather definitions and other tables by id. Tag
 * bodies are views into that buffer, so it must be complete before the first view is taken and
 * must not be resized afterwards.
 */
#include "player/format/movie_index.h"

#include <zlib.h>

#include <algorithm>

namespace player {
namespace {

constexpr std::size_t HEADER_BYTES = 8;

bool isControlTag(std::uint16_t code) {
    switch (code) {
    case tag::PlaceObject: case tag::PlaceObject2: case tag::PlaceObject3: case tag::RemoveObject:
    case tag::RemoveObject2: case tag::DoAction: case tag::FrameLabel: case tag::DoInitAction:
    case tag::ScriptLimits:
        return true;
    default:
        return false;
    }
}

void collectVideoFrame(Movie& movie, std::span<const std::uint8_t> body) {
    if (const auto frame = parseVideoFrame(body)) movie.videoFrames[frame->streamId].emplace(frame->frameNum, frame->data);
}

// Lists tags whose leading id names a new character. Tags such as DefineFontInfo also begin with
// an id, but it refers to another definition, so they must stay out of the dictionary.
bool isDefinitionTag(std::uint16_t code) {
    switch (code) {
    case tag::DefineShape: case tag::DefineShape2: case tag::DefineShape3: case tag::DefineShape4:
    case tag::DefineBits: case tag::DefineBitsJpeg2: case tag::DefineBitsJpeg3: case tag::DefineBitsLossless:
    case tag::DefineBitsLossless2: case tag::DefineFont: case tag::DefineFont2: case tag::DefineFont3:
    case tag::DefineText: case tag::DefineText2: case tag::DefineEditText: case tag::DefineSprite:
    case tag::DefineButton: case tag::DefineButton2: case tag::DefineMorphShape: case tag::DefineMorphShape2:
    case tag::DefineBitsJpeg4: case tag::DefineVideoStream:
        return true;
    default:
        return false;
    }
}

// Inflates into at most maxBytes; a stream that breaks off keeps what came out before the break.
std::vector<std::uint8_t> inflateBody(std::span<const std::uint8_t> compressed, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), 0xFFFFFFFFu));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    while (stream.avail_out > 0) {
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Covers the normal end of the stream as well as errors and input that has run out, so the
        // loop cannot go on without progress.
        if (result != Z_OK) break;
    }
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

}  // namespace

bool nextTag(std::span<const std::uint8_t>& tags, TagView& out) {
    ByteReader in(tags);
    const std::uint16_t codeAndLength = in.u16();
    // The low 6 bits hold the length and the upper 10 the code: 0x008A is code 2 with 10 bytes. A
    // length of 63 means that the real one follows in 32 bits, so even a body of exactly 63 bytes
    // needs the long form.
    std::uint32_t length = codeAndLength & 0x3Fu;
    if (length == 0x3F) length = in.u32();
    // Nothing is written back before this check, so on false the caller's span and view are as
    // they were.
    if (!in.ok() || length > in.left()) return false;
    out.code = codeAndLength >> 6;
    out.body = in.take(length);
    tags = in.rest();
    return true;
}

Timeline indexTimeline(std::span<const std::uint8_t> tags) {
    Timeline timeline;
    std::vector<TagView> current;
    TagView view;
    while (nextTag(tags, view) && view.code != tag::End) {
        if (view.code == tag::ShowFrame) {
            timeline.frames.push_back(std::move(current));
            // A moved-from vector has no specified contents, so it is cleared before reuse. A
            // ShowFrame without control tags before it still adds an empty frame.
            current.clear();
            continue;
        }
        if (view.code == tag::FrameLabel) {
            ByteReader in(view.body);
            std::string label = in.string();
            // The number of finished frames is the index of the one being gathered: after two
            // ShowFrame tags a label gets 2. When a label is repeated, emplace keeps the first.
            if (in.ok()) timeline.labels.emplace(std::move(label), static_cast<std::uint32_t>(timeline.frames.size()));
        }
        if (isControlTag(view.code)) current.push_back(view);
    }
    // Tags after the last ShowFrame still make a frame; a timeline has at least one.
    if (!current.empty() || timeline.frames.empty()) timeline.frames.push_back(std::move(current));
    return timeline;
}

std::unique_ptr<Movie> loadMovie(std::span<const std::uint8_t> data, std::size_t maxBytes) {
    if (data.size() < HEADER_BYTES || (data[0] != 'F' && data[0] != 'C') || data[1] != 'W' || data[2] != 'S') {
        return nullptr;
    }
    ByteReader header(data);
    header.skip(3);
    auto movie = std::make_unique<Movie>();
    movie->version = header.u8();
    const std::uint32_t declared = header.u32();
    if (declared < HEADER_BYTES) return nullptr;
    // The declared size includes the header, and the check above keeps the subtraction from
    // wrapping around. The smallest of the three limits wins, so a huge claim cannot raise the
    // size past the caps.
    const std::size_t bodySize =
        std::min<std::size_t>({declared - HEADER_BYTES, maxBytes, MAX_MOVIE_INDEX_BYTES});
    movie->bytes.assign(data.begin(), data.begin() + HEADER_BYTES);
    if (data[0] == 'F') {
        const auto body = data.subspan(HEADER_BYTES, std::min(bodySize, data.size() - HEADER_BYTES));
        movie->bytes.insert(movie->bytes.end(), body.begin(), body.end());
    } else {
        const auto body = inflateBody(data.subspan(HEADER_BYTES), bodySize);
        movie->bytes.insert(movie->bytes.end(), body.begin(), body.end());
    }

    ByteReader in(std::span<const std::uint8_t>(movie->bytes).subspan(HEADER_BYTES));
    movie->stage = readRect(in);
    movie->frameRate88 = in.u16();
    movie->declaredFrameCount = in.u16();
    if (!in.ok()) return nullptr;

    // Definitions and the background come from the whole tag stream; the frames from its control tags.
    auto tags = in.rest();
    // indexTimeline advances its own copy of the span, so tags still points at the first tag for
    // the second pass.
    movie->timeline = indexTimeline(tags);
    bool hasBackground = false;
    TagView view;
    while (nextTag(tags, view) && view.code != tag::End) {
        if (view.code == tag::SetBackgroundColor && !hasBackground && view.body.size() >= 3) {
            movie->backgroundRgb = (std::uint32_t{view.body[0]} << 16) | (std::uint32_t{view.body[1]} << 8) |
                                   view.body[2];
            hasBackground = true;
        } else if (view.code == tag::JpegTables && movie->jpegTables.empty()) {
            movie->jpegTables = view.body;
        } else if ((view.code == tag::DefineFontInfo || view.code == tag::DefineFontInfo2) && view.body.size() >= 2) {
            movie->fontInfo[static_cast<std::uint16_t>(view.body[0] | (view.body[1] << 8))].push_back(view);
        } else if (view.code == tag::DefineButtonCxform && view.body.size() >= 2) {
            movie->buttonCxforms.emplace(static_cast<std::uint16_t>(view.body[0] | (view.body[1] << 8)), view.body);
        } else if (view.code == tag::DefineScalingGrid && view.body.size() >= 2) {
            ByteReader grid(view.body);
            const std::uint16_t id = grid.u16();
            const Rect splitter = readRect(grid);
            if (grid.ok()) movie->scalingGrids.emplace(id, splitter);
        } else if (view.code == tag::VideoFrame) {
            collectVideoFrame(*movie, view.body);
        } else if (isDefinitionTag(view.code) && view.body.size() >= 2) {
            movie->dictionary.emplace(static_cast<std::uint16_t>(view.body[0] | (view.body[1] << 8)), view);
            if (view.code == tag::DefineSprite && view.body.size() >= 4) {
                // Skips the sprite's id and frame count, two bytes each, to reach its own tags.
                // They are walked here for video frames only; its control tags are not indexed.
                auto inner = view.body.subspan(4);
                TagView child;
                while (nextTag(inner, child) && child.code != tag::End) {
                    if (child.code == tag::VideoFrame) collectVideoFrame(*movie, child.body);
                }
            }
        }
    }
    return movie;
}

}  // namespace player
