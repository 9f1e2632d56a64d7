// Byte-built movies whose scripts use the host's services (shared objects, LoadVars, XML), for the
// tests that play them through the real host core and the shipped player, and for the Java test's
// counter movie. Scripts are written in the tests' action assembler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/player/drawing_script.h"
#include "tests/player/movie_writer.h"

namespace service_movies {

using movie_writer::Bytes;

// Assembler text beside drawing_script's: each pushes one value, or is one statement.
inline const std::string ROOT = drawing_script::var("_root");
// target.method(args) with its result left on the stack.
inline std::string result(const std::string& target, const std::string& method, const std::vector<std::string>& args) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + drawing_script::num(static_cast<double>(args.size())) + target + drawing_script::str(method) +
           "callmethod\n";
}
inline std::string construct(const std::string& cls) {
    return drawing_script::num(0) + drawing_script::str(cls) + "newobject\n";
}
// function (parameter) { body }; parameter may be empty.
inline std::string function(const std::string& parameter, const std::string& body) {
    return "definefunction \"\" " + parameter + " {\n" + body + "}\n";
}
inline std::string setMember(const std::string& object, const std::string& name, const std::string& value) {
    return object + drawing_script::str(name) + value + "setmember\n";
}
// trace() of the values joined by spaces.
inline std::string traceJoined(const std::vector<std::string>& parts) {
    std::string out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) out += drawing_script::str(" ") + "add2\n" + parts[i] + "add2\n";
    return out + "trace\n";
}

// A one-frame version-8 movie whose DoAction is the assembler source; empty (with the assembler's
// complaint on stderr) when the source does not assemble.
Bytes scriptMovie(const std::string& source, int width = 100, int height = 100);

// Counts its own runs in the shared object "runs": once the stored data has arrived it adds 1 to
// data.count (missing counts as 0), flushes, traces "count N" and fills the stage with
// counterColour(N).
Bytes runCounterMovie(int width, int height);
constexpr std::uint32_t counterColour(int count) { return 0x000080u + static_cast<std::uint32_t>(count) * 0x400000u; }

// Keeps rewriting the shared object "grow": once the stored data has arrived it traces "resumed N"
// (N the stored data.n), then every frame sets data.n to n + 1 and data.s to
// growingText(n + 1) and flushes.
Bytes growingObjectMovie();
// The text stored with version n: digits starting at n % 10, (n * 37) % 3000 of them. Its length and
// first digit follow from n, so a torn or mixed object cannot pass for a whole version.
std::string growingText(std::uint64_t n);

}  // namespace service_movies
