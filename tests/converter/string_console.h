// Console output collected in a string, for in-process conversions in tests.
#pragma once

#include <string>
#include <string_view>

#include "converter/console_output.h"

namespace zarp::test {

class StringConsole final : public ConsoleOutput {
public:
    void write(std::string_view text) override { text_.append(text); }
    void flush() override {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace zarp::test
