// zarpinfo's two renderings of a ContainerSummary: aligned text for people, JSON for programs.
#pragma once

#include <ostream>
#include <string_view>

#include "reader/zarpinfo/container_summary.h"

namespace zarpinfo {

void writeText(std::ostream& out, std::string_view path, const ContainerSummary& summary);
void writeJson(std::ostream& out, std::string_view path, const ContainerSummary& summary);

// Text as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);

}  // namespace zarpinfo
