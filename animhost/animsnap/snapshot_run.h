// One animsnap run: load the movie into a fresh host, step it to each chosen frame, write the PNGs.
#pragma once

#include <ostream>

#include "animhost/animsnap/snap_options.h"

namespace animsnap {

// Reports every written picture on `report` and every failure on `errors`; true when all the chosen
// frames were written. Frames beyond the movie's frame count are refused before anything is written.
// The player library is found by name like the host always does.
bool runSnapshot(const SnapOptions& options, std::ostream& report, std::ostream& errors);

}  // namespace animsnap
