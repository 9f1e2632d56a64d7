// MovieClip: the constructor and MovieClip.prototype with the timeline methods, the clips scripts
// make and remove, depths, bounds, hit tests, coordinate conversion, masks and the movie's size
// and version. The drawing methods and createTextField are added to the same prototype by their
// own files (drawing_methods.cpp, textfield_class.cpp), which are installed after this one.
//
// Methods act on the clip `this` stands for (a removed clip's path is looked up again); on
// anything else they do nothing and return undefined. Arguments are converted before the clip is
// looked at, since a conversion can run script that removes it.
#include <cmath>
#include <string>

#include "player/display/clip_geometry.h"
#include "player/display/display_classes.h"
#include "player/display/script_bridge.h"
#include "player/display/timeline.h"
#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

// Twips in a pixel. Scripts give and get pixels while the display works in twips, so coordinates
// are multiplied by this on the way in and divided on the way out: 50 pixels are 1000 twips.
constexpr double TWIPS = 20;
// What getBounds gives for a clip that shows nothing.
constexpr double EMPTY_BOUNDS = 6710886.35;

// The cast is unchecked: the engine's host has to be a ScriptBridge and not null. clipOf tests for
// null first, so a method that got a clip from self() can call this freely.
ScriptBridge& bridgeOf(Engine& e) { return *static_cast<ScriptBridge*>(e.host()); }

// Null for a value that is no object, for an object that is no clip, and whenever the bridge finds
// no timeline for it. Callers have to test the result before using it.
TimelineInstance* clipOf(Engine& e, const Value& v) {
    Object* o = v.objectOrNull();
    if (!o || !o->isClip() || !e.host()) return nullptr;
    return bridgeOf(e).timelineOf(*o);
}

TimelineInstance* self(Engine& e, const CallArgs& c) { return clipOf(e, c.self); }

Value clipValue(Engine& e, TimelineInstance& t) { return Value::object(bridgeOf(e).objectFor(t)); }

// A script depth argument as an internal depth; nullopt outside the depths scripts may use.
std::optional<std::int32_t> internalDepth(Engine& e, const Value& v) {
    // The range is tested on the double, before the cast: converting a double that does not fit in
    // an int32 is undefined behaviour, and a script can pass a number of any size.
    const double depth = e.toInteger(v);
    if (depth < MIN_SCRIPT_DEPTH || depth > MAX_SCRIPT_DEPTH) return std::nullopt;
    return static_cast<std::int32_t>(depth) + SCRIPT_DEPTH_OFFSET;
}

// The frame (from 0) a goto argument names: a number from 1, a label, or a string that reads as a
// whole number. nullopt for nothing (a missing label, a number below 1).
std::optional<std::uint32_t> frameArgument(Engine& e, TimelineInstance& t, const Value& frame) {
    // A timeline without frames has to leave here, or the clamp at the end would compute
    // min(number, 0) - 1 and cast -1 to an unsigned frame index.
    const std::uint32_t count = t.frameCount();
    if (count == 0) return std::nullopt;
    double number = 0;
    if (frame.isString()) {
        const std::u16string& text = frame.asString()->text();
        const std::string wanted = script::toUtf8(text);
        // Labels are tried before numbers, so a frame labelled "3" wins over the third frame when
        // the argument is the string "3". A number argument skips the labels altogether.
        for (const auto& [label, index] : t.timeline.labels) {
            if (label.size() != wanted.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < label.size() && same; ++i) {
                // Only the ASCII letters A to Z are folded: "Start" finds "START", while the bytes
                // of other UTF-8 characters have to match exactly. That is also why unequal byte
                // lengths can rule a label out at once.
                auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; };
                same = lower(label[i]) == lower(wanted[i]);
            }
            if (same) return index;
        }
        number = script::parseNumber(text, 7);
        // A string has to be a whole number to count: "2.5" names no frame, whereas the number 2.5
        // goes through toInteger below and means frame 2.
        if (std::isnan(number) || number != std::floor(number)) return std::nullopt;
    } else {
        number = e.toInteger(frame);
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!(number >= 1)) return std::nullopt;
    // Numbers past the end land on the last frame, and the result counts from 0. In a clip of 10
    // frames, 4 gives index 3 and 25 gives index 9.
    return static_cast<std::uint32_t>(std::min<double>(number, count) - 1);
}

// ---- timeline ----

Value mcPlay(Engine& e, CallArgs& c) {
    // Only the flag changes; no frame is entered here. For the main timeline it is the flag
    // MovieRuntime::playing() reads, separate from the host's pause.
    if (TimelineInstance* t = self(e, c)) t->playing = true;
    return Value();
}

Value mcStop(Engine& e, CallArgs& c) {
    if (TimelineInstance* t = self(e, c)) t->playing = false;
    return Value();
}

Value mcNextFrame(Engine& e, CallArgs& c) {
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    // The clip stops even when there is no next frame to go to. Frames count from 0, so in a clip
    // of 10 frames, frame 9 fails the test below (10 < 10) and the clip just stays there.
    t->playing = false;
    if (t->frame + 1 < t->frameCount()) bridgeOf(e).goTo(*t, t->frame + 1, false);
    return Value();
}

Value mcPrevFrame(Engine& e, CallArgs& c) {
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    t->playing = false;
    // The test keeps the index from going below 0; on the first frame the call only stops the
    // clip.
    if (t->frame > 0) bridgeOf(e).goTo(*t, t->frame - 1, false);
    return Value();
}

Value gotoAnd(Engine& e, CallArgs& c, bool play) {
    const Value frame = c.arg(0);
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    // The playing state is handed to goTo together with the frame, so an argument that names no
    // frame changes nothing: gotoAndStop with an unknown label neither moves nor stops the clip.
    if (const auto index = frameArgument(e, *t, frame)) bridgeOf(e).goTo(*t, *index, play);
    return Value();
}

Value mcGotoAndPlay(Engine& e, CallArgs& c) { return gotoAnd(e, c, true); }
Value mcGotoAndStop(Engine& e, CallArgs& c) { return gotoAnd(e, c, false); }

// ---- clips made and removed ----

Value made(Engine& e, Object* clip) {
    // Version 5 code gets nothing back from the methods that make clips.
    return e.version() >= 6 && clip ? Value::object(clip) : Value();
}

Value mcCreateEmptyMovieClip(Engine& e, CallArgs& c) {
    // The new string is held by nothing but this function, and converting the depth can run script
    // and so collect garbage; the root keeps it alive until the bridge has used it.
    script::Rooted<Value> name(e.heap(), Value::string(e.toString(c.arg(0))));
    const auto depth = internalDepth(e, c.arg(1));
    TimelineInstance* t = self(e, c);
    if (!t || !depth) return Value();
    return made(e, bridgeOf(e).createEmptyClip(*t, name.get().asString()->text(), *depth));
}

Value mcAttachMovie(Engine& e, CallArgs& c) {
    // Each string is rooted before the next argument is converted, as that conversion can run
    // script too.
    script::Rooted<Value> id(e.heap(), Value::string(e.toString(c.arg(0))));
    script::Rooted<Value> name(e.heap(), Value::string(e.toString(c.arg(1))));
    const auto depth = internalDepth(e, c.arg(2));
    TimelineInstance* t = self(e, c);
    if (!t || !depth) return Value();
    // The fourth argument is passed on unconverted, and is simply undefined when the script left
    // it out.
    return made(e, bridgeOf(e).attachClip(*t, id.get().asString()->text(), name.get().asString()->text(), *depth,
                                          c.arg(3)));
}

Value mcDuplicateMovieClip(Engine& e, CallArgs& c) {
    script::Rooted<Value> name(e.heap(), Value::string(e.toString(c.arg(0))));
    const auto depth = internalDepth(e, c.arg(1));
    TimelineInstance* t = self(e, c);
    if (!t || !depth) return Value();
    // A depth outside the script range never gets this far: internalDepth gave nullopt and the
    // method returned undefined without making a clip.
    return made(e, bridgeOf(e).duplicateClip(*t, name.get().asString()->text(), *depth, c.arg(2)));
}

Value mcRemoveMovieClip(Engine& e, CallArgs& c) {
    // The timeline may be gone once removeClip returns, so t must not be used after it.
    if (TimelineInstance* t = self(e, c)) bridgeOf(e).removeClip(*t);
    return Value();
}

// ---- depths ----

Value mcGetDepth(Engine& e, CallArgs& c) {
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    // A timeline without a placement, such as the main one, counts as internal depth 0 and so
    // reports minus SCRIPT_DEPTH_OFFSET. A clip placed at the offset plus 5 reports 5.
    const std::int32_t internal = t->placement ? t->placement->depth : 0;
    return Value::number(internal - SCRIPT_DEPTH_OFFSET);
}

Value mcGetNextHighestDepth(Engine& e, CallArgs& c) {
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    std::int32_t next = 0;
    // The last entry of the display list is the topmost, whatever kind of object it is. With it at
    // script depth 4 the answer is 5; if everything lies below script depth 0, or the list is
    // empty, the answer is 0.
    if (!t->displayList.empty()) next = std::max(0, t->displayList.rbegin()->first - SCRIPT_DEPTH_OFFSET + 1);
    return Value::number(next);
}

Value mcGetInstanceAtDepth(Engine& e, CallArgs& c) {
    const double depth = e.toInteger(c.arg(0));
    TimelineInstance* t = self(e, c);
    // The same limits as in internalDepth, again tested before the cast below.
    if (!t || depth < MIN_SCRIPT_DEPTH || depth > MAX_SCRIPT_DEPTH) return Value();
    DisplayObject* object = t->objectAt(static_cast<std::int32_t>(depth) + SCRIPT_DEPTH_OFFSET);
    // An object that is not a clip has no sprite, and gives undefined just as an empty depth does.
    if (!object || !object->sprite) return Value();
    return clipValue(e, *object->sprite);
}

Value mcSwapDepths(Engine& e, CallArgs& c) {
    const Value target = c.arg(0);
    std::optional<std::int32_t> number;
    // Only a real number is taken as a depth; a numeric string is not converted and ends in the
    // undefined case below, as does a number out of range.
    if (target.isNumber()) number = internalDepth(e, target);
    TimelineInstance* t = self(e, c);
    // A timeline without a parent has no depth to swap, so the main movie is left alone.
    if (!t || !t->parent || !t->placement) return Value();
    std::int32_t to = 0;
    if (TimelineInstance* other = clipOf(e, target)) {
        // Depths mean something only within one parent's display list, so two clips can trade
        // places only if they are siblings.
        if (other->parent != t->parent || !other->placement) return Value();
        to = other->placement->depth;
    } else if (number) {
        to = *number;
    } else {
        return Value();
    }
    t->parent->swapDepths(t->placement->depth, to);
    return Value();
}

// ---- geometry ----

Value boundsObject(Engine& e, const std::optional<Box>& box) {
    // Rooted because nothing else refers to the new object while its members are being set.
    script::Rooted<Object*> result(e.heap(), e.newObject());
    const double xMin = box ? box->xMin / TWIPS : EMPTY_BOUNDS, xMax = box ? box->xMax / TWIPS : EMPTY_BOUNDS;
    const double yMin = box ? box->yMin / TWIPS : EMPTY_BOUNDS, yMax = box ? box->yMax / TWIPS : EMPTY_BOUNDS;
    e.setMember(Value::object(result), "xMin", Value::number(xMin));
    e.setMember(Value::object(result), "xMax", Value::number(xMax));
    e.setMember(Value::object(result), "yMin", Value::number(yMin));
    e.setMember(Value::object(result), "yMax", Value::number(yMax));
    return Value::object(result);
}

Value bounds(Engine& e, CallArgs& c, bool withStrokes) {
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    TimelineInstance* space = clipOf(e, c.arg(0));
    // Without a clip as the argument, the bounds are given in the clip's own coordinates.
    if (!space) space = t;
    auto box = clipBounds(*t, withStrokes);
    if (box) {
        Affine fromStage;
        // A matrix that cannot be inverted, such as one scaled to zero, has no way back from the
        // stage, so the clip is reported as showing nothing. This holds for the clip's own space
        // as well.
        if (!clipToStage(*space).invert(fromStage)) return boundsObject(e, std::nullopt);
        // The right-hand matrix applies first: from the clip's coordinates to the stage, then from
        // the stage into the chosen space.
        box = mapBox(*box, fromStage * clipToStage(*t));
    }
    return boundsObject(e, box);
}

Value mcGetBounds(Engine& e, CallArgs& c) { return bounds(e, c, true); }
Value mcGetRect(Engine& e, CallArgs& c) { return bounds(e, c, false); }

// Stage coordinates are what two clips with different parents have in common, so hitTest compares
// boxes here. The strokes are included.
std::optional<Box> stageBox(const TimelineInstance& t) {
    const auto box = clipBounds(t, true);
    if (!box) return std::nullopt;
    return mapBox(*box, clipToStage(t));
}

Value mcHitTest(Engine& e, CallArgs& c) {
    // Two forms share this method: with a clip as first argument the two boxes are compared;
    // otherwise the arguments are x, y and a shape flag, with the point in stage pixels.
    if (TimelineInstance* other = clipOf(e, c.arg(0))) {
        TimelineInstance* t = self(e, c);
        if (!t) return Value();
        const auto a = stageBox(*t), b = stageBox(*other);
        // A clip that shows nothing has no box and hits nothing.
        return Value::boolean(a && b && a->overlaps(*b));
    }
    const double x = e.toNumber(c.arg(0)) * TWIPS;
    const double y = e.toNumber(c.arg(1)) * TWIPS;
    const bool shape = e.toBoolean(c.arg(2));
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    // NaN or an infinite coordinate is no point on the stage, and is answered before either test
    // sees it.
    if (!std::isfinite(x) || !std::isfinite(y)) return Value::boolean(false);
    if (shape) return Value::boolean(clipCoversPoint(*t, x, y));
    const auto box = stageBox(*t);
    // The edges belong to the box: a point lying exactly on xMax still hits.
    return Value::boolean(box && x >= box->xMin && x <= box->xMax && y >= box->yMin && y <= box->yMax);
}

// Converts pt.x and pt.y in place, through the clip's matrix to the stage or back.
Value convertPoint(Engine& e, CallArgs& c, bool toStage) {
    const Value point = c.arg(0);
    if (!point.isObject()) return Value();
    // Both members are read before the clip is looked up, because reading a property can run a
    // script's getter.
    double x = e.toNumber(e.getMember(point, "x")) * TWIPS;
    double y = e.toNumber(e.getMember(point, "y")) * TWIPS;
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    // For an unscaled clip placed at (100, 50), the local point (10, 10) is 200, 200 in twips; the
    // matrix makes it 2200, 1200, and the script reads (110, 60).
    Affine m = clipToStage(*t);
    Affine back;
    // With no inverse the point keeps its old values. Only globalToLocal needs the inverse, so
    // localToGlobal still works for a clip scaled to zero.
    if (!toStage && !m.invert(back)) return Value();
    (toStage ? m : back).apply(x, y);
    e.setMember(point, "x", Value::number(x / TWIPS));
    e.setMember(point, "y", Value::number(y / TWIPS));
    return Value();
}

Value mcLocalToGlobal(Engine& e, CallArgs& c) { return convertPoint(e, c, true); }
Value mcGlobalToLocal(Engine& e, CallArgs& c) { return convertPoint(e, c, false); }

Value mcSetMask(Engine& e, CallArgs& c) {
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    TimelineInstance* mask = clipOf(e, c.arg(0));
    // The old mask goes first whatever the argument is, so passing null, or the clip itself, just
    // removes the mask. The entry is keyed by the masked clip, which therefore has at most one
    // mask.
    t->stage.masks.erase(t);
    if (mask && mask != t) t->stage.masks[t] = mask;
    return Value::boolean(true);
}

// ---- the movie ----

Value mcGetBytesTotal(Engine& e, CallArgs& c) {
    TimelineInstance* t = self(e, c);
    if (!t) return Value();
    // The header's file length: the movie is delivered whole, so every byte has arrived.
    const std::vector<std::uint8_t>& bytes = t->characters.movie().bytes;
    // Too short to hold the length field, which ends with the eighth byte.
    if (bytes.size() < 8) return Value::number(0);
    // The field is little-endian: bytes 0x10 0x27 0 0 read as 0x2710, that is 10000. Each byte is
    // widened to unsigned before the shift, since shifting a promoted int by 24 could reach its
    // sign bit.
    const std::uint32_t length = std::uint32_t{bytes[4]} | (std::uint32_t{bytes[5]} << 8) |
                                 (std::uint32_t{bytes[6]} << 16) | (std::uint32_t{bytes[7]} << 24);
    return Value::number(length);
}

Value mcGetSWFVersion(Engine& e, CallArgs& c) {
    TimelineInstance* t = self(e, c);
    // The version is asked of the clip, unlike the check in made(), which asks the engine.
    return t ? Value::number(t->version()) : Value();
}

Value mcToString(Engine& e, CallArgs& c) {
    Object* o = c.self.objectOrNull();
    if (!self(e, c) || !o) return Value();
    return e.str(bridgeOf(e).dotPath(*o));
}

Value mcGetUrl(Engine& e, CallArgs& c) {
    script::Rooted<Value> url(e.heap(), Value::string(e.toString(c.arg(0))));
    script::Rooted<Value> window(e.heap(), Value::string(e.toString(c.arg(1))));
    const std::u16string method = c.count() > 2 ? e.toText(c.arg(2)) : std::u16string();
    Object* o = c.self.objectOrNull();
    if (!self(e, c) || !o) return Value();
    // 1 is GET, 2 is POST and 0 is neither. Only the all-upper and all-lower spellings count, so
    // "Get" gives 0.
    const int how = method == u"GET" || method == u"get" ? 1 : method == u"POST" || method == u"post" ? 2 : 0;
    bridgeOf(e).getUrl(*o, url.get().asString()->text(), window.get().asString()->text(), how, false, false);
    return Value();
}

// startDrag([lock [, left, top, right, bottom]]): bounds only when all four are given.
Value mcStartDrag(Engine& e, CallArgs& c) {
    const bool lock = e.toBoolean(c.arg(0));
    double bounds[4] = {0, 0, 0, 0};
    // Five because the lock flag comes first. With fewer arguments the bounds are not even
    // converted, so their conversions run no script.
    const bool constrain = c.count() >= 5;
    for (std::size_t k = 0; constrain && k < 4; ++k) bounds[k] = e.toNumber(c.arg(k + 1));
    Object* o = c.self.objectOrNull();
    if (!self(e, c) || !o) return Value();
    // The limits go over in the script's own units, without the TWIPS factor, and a null pointer
    // means no limits. The array lives only until this method returns, so the pointer is good for
    // the length of the call.
    bridgeOf(e).startDrag(*o, lock, constrain ? bounds : nullptr);
    return Value();
}

// Unlike the other methods, this one does not look at `this`: it ends the drag in progress
// whichever object it is called on.
Value mcStopDrag(Engine& e, CallArgs&) {
    bridgeOf(e).endDrag();
    return Value();
}

Value movieClipCtor(Engine&, CallArgs&) {
    // `new MovieClip()` is an object that inherits the methods (a prototype for classes of clips),
    // not a clip on the display.
    return Value();
}

}  // namespace

// Makes the prototype, registers the class with it, fills it in, and last hands it to the clips
// that already have script objects.
void openMovieClip(Engine& e, ScriptBridge& bridge) {
    using script::attr::Hidden;
    using script::attr::OnlyV6;
    using script::attr::OnlyV7;
    using script::attr::OnlyV8;
    Object* proto = e.newObject();
    e.protos().movieClip = proto;
    e.defineClass("MovieClip", movieClipCtor, proto);

    e.defineMethod(proto, "play", mcPlay);
    e.defineMethod(proto, "stop", mcStop);
    e.defineMethod(proto, "nextFrame", mcNextFrame);
    e.defineMethod(proto, "prevFrame", mcPrevFrame);
    e.defineMethod(proto, "gotoAndPlay", mcGotoAndPlay);
    e.defineMethod(proto, "gotoAndStop", mcGotoAndStop);
    e.defineMethod(proto, "duplicateMovieClip", mcDuplicateMovieClip);
    e.defineMethod(proto, "removeMovieClip", mcRemoveMovieClip);
    e.defineMethod(proto, "attachMovie", mcAttachMovie);
    e.defineMethod(proto, "createEmptyMovieClip", mcCreateEmptyMovieClip, Hidden | OnlyV6);
    e.defineMethod(proto, "swapDepths", mcSwapDepths);
    e.defineMethod(proto, "getDepth", mcGetDepth, Hidden | OnlyV6);
    e.defineMethod(proto, "getNextHighestDepth", mcGetNextHighestDepth, Hidden | OnlyV7);
    e.defineMethod(proto, "getInstanceAtDepth", mcGetInstanceAtDepth, Hidden | OnlyV7);
    e.defineMethod(proto, "getSWFVersion", mcGetSWFVersion, Hidden | OnlyV7);
    e.defineMethod(proto, "getBounds", mcGetBounds);
    e.defineMethod(proto, "getRect", mcGetRect, Hidden | OnlyV8);
    e.defineMethod(proto, "hitTest", mcHitTest);
    e.defineMethod(proto, "localToGlobal", mcLocalToGlobal);
    e.defineMethod(proto, "globalToLocal", mcGlobalToLocal);
    e.defineMethod(proto, "setMask", mcSetMask, Hidden | OnlyV6);
    // Loaded and total are one function, so a script that waits for the two to be equal goes on at
    // its first check.
    e.defineMethod(proto, "getBytesLoaded", mcGetBytesTotal);
    e.defineMethod(proto, "getBytesTotal", mcGetBytesTotal);
    e.defineMethod(proto, "toString", mcToString);
    e.defineMethod(proto, "getURL", mcGetUrl);
    e.defineMethod(proto, "startDrag", mcStartDrag);
    e.defineMethod(proto, "stopDrag", mcStopDrag);

    // Properties that are plain values until a script sets its own.
    e.defineValue(proto, "_lockroot", Value::boolean(false), Hidden | OnlyV7);
    e.defineValue(proto, "enabled", Value::boolean(true), Hidden | OnlyV6);
    e.defineValue(proto, "useHandCursor", Value::boolean(true), Hidden | OnlyV6);
    e.defineValue(proto, "trackAsMenu", Value::boolean(false), Hidden | OnlyV6);

    // Clips that got their objects before the prototype existed take it now.
    std::vector<TimelineInstance*> pending;
    if (bridge.root()) pending.push_back(bridge.root());
    // An explicit stack walks the tree below the main timeline, so clips nested deeply cost heap
    // space and not call depth.
    while (!pending.empty()) {
        TimelineInstance* t = pending.back();
        pending.pop_back();
        // Only an object that still has the plain Object prototype is changed; one that was given
        // another prototype keeps it. A clip without a script object has nothing to update, but
        // its children are still visited.
        if (t->scriptObject && t->scriptObject->proto() == e.protos().object) t->scriptObject->setProto(proto);
        for (auto& [depth, object] : t->displayList) {
            if (object.sprite) pending.push_back(object.sprite.get());
        }
    }
}

}  // namespace player
