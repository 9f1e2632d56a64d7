// Where a movie's traced lines go: appended to the file ZARP_PLAYER_TRACE names when the player was
// created, as UTF-8, one line each, flushed line by line so what was traced survives a later crash of
// the process. Without the variable, or when the file cannot be opened, the lines are dropped.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

namespace player {

inline constexpr const char* TRACE_FILE_VARIABLE = "ZARP_PLAYER_TRACE";

class TraceLog {
public:
    TraceLog() = default;  // writes nowhere
    // The file the variable names, opened for appending; writes nowhere when it is unset, empty or the
    // file cannot be opened.
    static TraceLog fromEnvironment();

    // Appends `text` and a line break. An unpaired surrogate is written as U+FFFD. Never throws;
    // a failed write loses the line and nothing else.
    void line(std::u16string_view text) noexcept;
    bool writing() const { return file_ != nullptr; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace player
