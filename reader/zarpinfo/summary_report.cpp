/*
 * Renders a finished summary onto a stream without touching the container bytes. Both writers go
 * through the frames in order and take byte order, tag and ratio from the same helpers, so text
 * and JSON agree. A frame without a layout shows its fault in place of its figures, and the
 * counted chunks, not the declared number, are given as the frame count.
 */
#include "reader/zarpinfo/summary_report.h"

#include <cstdio>
#include <string>

namespace zarpinfo {
namespace {

std::string byteOrderName(const zarp::FrameLayout& layout) { return layout.bigEndian ? "big" : "little"; }

// Raw bytes per stored byte, with two decimals; the stream header counts as stored.
std::string ratioText(const FrameSummary& frame) {
    // Avoids a division by zero. The result goes into the JSON unquoted, so it has to be a valid
    // number: 10000 raw bytes from 4000 stored give 2.50.
    if (!frame.layout || frame.layout->streamBytes == 0) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(frame.rawBytes) / static_cast<double>(frame.layout->streamBytes));
    return text;
}

// Tags are four stored bytes; anything outside printable ASCII is shown as '?'.
std::string printableTag(std::string_view tag) {
    std::string text(tag);
    // Works whether char is signed or not: a byte of 0x80 or more is either negative, thus below
    // 0x20, or above 0x7E.
    for (char& c : text)
        if (c < 0x20 || c > 0x7E) c = '?';
    return text;
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Without the cast a byte above 0x7F could be negative and pass for a control character.
        // As it is, UTF-8 text goes through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            // Six characters and the closing zero fit; a newline becomes a backslash followed by
            // u000a.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void writeText(std::ostream& out, std::string_view path, const ContainerSummary& s) {
    out << path << "\n";
    out << "  size:        " << s.width << " x " << s.height << "\n";
    out << "  frames:      " << s.frameChunks;
    // Compared as 64-bit signed values, since a declared -1 would otherwise equal 4294967295
    // chunks. Whether loopCount is set tells an animation table from a still picture.
    if (s.declaredFrames != static_cast<std::int64_t>(s.frameChunks))
        out << (s.loopCount ? " (the animation table declares " : " (a still picture needs ") << s.declaredFrames << ")";
    out << "\n";
    out << "  loop count:  " << (s.loopCount ? std::to_string(*s.loopCount) : std::string("none (no animation table)"))
        << "\n";
    out << "  frame  format  order   blocks  compressed       raw   ratio   time\n";
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const FrameSummary& f = s.frames[i];
        char line[160];
        if (!f.layout) {
            // The std::string supplies the terminating zero that %s needs and lives until the call
            // is over.
            std::snprintf(line, sizeof line, "  %5zu  %s\n", i, std::string(zarp::describeFault(f.fault)).c_str());
        } else {
            const std::string time = f.time < 0 ? std::string("-") : std::to_string(f.time);
            std::snprintf(line, sizeof line, "  %5zu  %-6s  %-6s  %6u  %10zu  %8llu  %6s  %5s\n", i,
                          printableTag(f.layout->tag).c_str(), byteOrderName(*f.layout).c_str(), f.layout->blockCount,
                          f.layout->streamBytes, static_cast<unsigned long long>(f.rawBytes), ratioText(f).c_str(),
                          time.c_str());
        }
        out << line;
    }
}

void writeJson(std::ostream& out, std::string_view path, const ContainerSummary& s) {
    out << "{\n";
    out << "  \"file\": " << jsonString(path) << ",\n";
    out << "  \"width\": " << s.width << ",\n";
    out << "  \"height\": " << s.height << ",\n";
    out << "  \"frameCount\": " << s.frameChunks << ",\n";
    out << "  \"declaredFrameCount\": " << s.declaredFrames << ",\n";
    out << "  \"loopCount\": " << (s.loopCount ? std::to_string(*s.loopCount) : std::string("null")) << ",\n";
    out << "  \"frames\": [";
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const FrameSummary& f = s.frames[i];
        // The separator goes before each entry but the first, so the early continue below leaves
        // no stray comma.
        out << (i == 0 ? "\n" : ",\n") << "    {\"index\": " << i;
        out << ", \"time\": " << (f.time < 0 ? std::string("null") : std::to_string(f.time));
        if (!f.layout) {
            out << ", \"error\": " << jsonString(zarp::describeFault(f.fault)) << "}";
            continue;
        }
        out << ", \"format\": " << jsonString(printableTag(f.layout->tag))
            << ", \"byteOrder\": " << jsonString(byteOrderName(*f.layout)) << ", \"blocks\": " << f.layout->blockCount
            << ", \"compressedBytes\": " << f.layout->streamBytes << ", \"rawBytes\": " << f.rawBytes
            << ", \"ratio\": " << ratioText(f) << "}";
    }
    // Without frames the brackets close on the same line, giving an empty list.
    out << (s.frames.empty() ? "]\n" : "\n  ]\n") << "}\n";
}

}  // namespace zarpinfo
