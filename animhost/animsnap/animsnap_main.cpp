// animsnap: plays a movie through the animation host's core with the shipped player and writes
// chosen frames as PNG pictures. The run itself is runSnapshot (snapshot_run.h).
#include <iostream>
#include <string_view>
#include <vector>

#include "animhost/animsnap/snap_options.h"
#include "animhost/animsnap/snapshot_run.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    animsnap::ParsedCommandLine parsed = animsnap::parseCommandLine(arguments);
    if (parsed.helpWanted) {
        std::cout << animsnap::usageText();
        return 0;
    }
    if (!parsed.options) {
        std::cerr << "animsnap: " << parsed.error << "\n" << animsnap::usageText();
        return 2;
    }
    return animsnap::runSnapshot(*parsed.options, std::cout, std::cerr) ? 0 : 1;
}
