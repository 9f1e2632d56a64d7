// Frame actions without a script machine: Stop, Play, NextFrame, PreviousFrame, GotoFrame,
// GoToLabel, SetTarget and WaitForFrame act on timelines, GetURL goes to the caller; every other
// record is skipped by its length. Untrusted input: a record that runs past the bytes ends the list.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "player/display/timeline.h"

namespace player {

using GetUrlHandler = std::function<void(const std::string& url, const std::string& target)>;

// Runs one action list on `self` (the timeline whose frame holds it); `root` is the main timeline.
// Stops early when a goto removes the timeline it acts on.
void runActions(std::span<const std::uint8_t> actions, TimelineInstance& self, TimelineInstance& root,
                const GetUrlHandler& getUrl);

// Runs queued frame actions until none are left or `limit` lists have run (actions that keep
// jumping back and forth would otherwise never end).
void runQueuedActions(Stage& stage, TimelineInstance& root, const GetUrlHandler& getUrl, int limit = 256);

}  // namespace player
