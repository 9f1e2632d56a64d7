// One animsnap run: load the movie into a fresh host, step it to each chosen frame, write the PNGs,
// and leave the movie's trace lines in the chosen file.
#pragma once

#include <ostream>

#include "animhost/animsnap/snap_options.h"

namespace animsnap {

// Reports every written picture on `report` and every failure on `errors`; true when all the chosen
// frames were written. A frame past the movie's frame count is what the player shows after that many
// steps. With a trace file, it is emptied and named to the player (through the environment, which the
// player reads when it is created) before the host starts. The player library is found by name like
// the host always does.
bool runSnapshot(const SnapOptions& options, std::ostream& report, std::ostream& errors);

}  // namespace animsnap
