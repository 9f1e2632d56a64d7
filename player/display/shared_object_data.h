// A shared object's `data` and its stored bytes: script values captured into an AMF0 document (and
// so into bytes), and a decoded document put back as script values. Functions and clips are not
// stored; a value met again is stored once and referred to, so cycles and shared parts survive.
#pragma once

#include <optional>

#include "player/display/amf0_codec.h"
#include "player/script/engine.h"

namespace player {

class DataRequests;

// The enumerable own properties of `data`, deepest nesting bounded by amf0::MAX_NESTING (nullopt
// past it). Getter properties are left out, and so nothing here runs script except the text of XML
// values (their attributes' toString).
std::optional<amf0::Document> captureData(script::Engine& e, script::Object* data);

// Sets the document's members on `data` through the ordinary write (overwriting same-named ones);
// objects, arrays and dates are made new. XML values become XML documents when `requests` is given
// (else their text).
void restoreData(script::Engine& e, DataRequests* requests, const amf0::Document& document, script::Object* data);

}  // namespace player
