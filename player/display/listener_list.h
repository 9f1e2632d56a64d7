// The listener lists of the display's event sources (Stage, Key, Mouse, Selection, text fields):
// an array in the source's hidden `_listeners` member, kept by addListener and removeListener
// (each listener at most once, in the order added), and the sending of an event to a copy of it,
// so listeners may add and remove themselves while it is sent.
#pragma once

#include <span>
#include <string_view>

#include "player/script/engine.h"

namespace player {

// addListener(l) / removeListener(l) as natives: true when added / when l was there. The list is
// made when the source has none.
script::Value addListenerMethod(script::Engine& e, script::CallArgs& c);
script::Value removeListenerMethod(script::Engine& e, script::CallArgs& c);
// The two methods and an empty list on `on`.
void makeListenerSource(script::Engine& e, script::Object* on, std::uint32_t methodAttrs);

// From inside script: calls listener[event](args) on each listener.
void broadcast(script::Engine& e, const script::Value& source, std::string_view event,
               std::span<const script::Value> args = {});
// From outside any script: each listener's call is a top-level call of its own. True when the
// source had listeners.
bool broadcastTopLevel(script::Engine& e, script::Object* source, std::string_view event, int version,
                       std::span<const script::Value> args = {});

}  // namespace player
