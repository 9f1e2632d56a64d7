// Stage (v6) and System (v6): the stage's size, scale mode and alignment (which the renderer
// follows), its resize listeners; the code-page switch, the security and settings calls (nothing
// to do in a host without a browser) and the capabilities of this host, a Linux desktop standing
// in for a handset.
#include <string>

#include "player/display/display_classes.h"
#include "player/display/host_locale.h"
#include "player/display/listener_list.h"
#include "player/display/native_accessor.h"
#include "player/display/script_bridge.h"
#include "player/script/conversions.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

// Where the Stage object is kept for the step's resize check: a hidden member of _global.
constexpr std::u16string_view STAGE_SLOT = u"\u0001Stage";

// The cast is unchecked: the engine's host must be a ScriptBridge or null.
ScriptBridge* bridgeOf(Engine& e) { return static_cast<ScriptBridge*>(e.host()); }

// The layout lives in the root timeline instance, so there is none without a bridge or a root.
// Callers test for null and fall back to the defaults or do nothing. Setters ask for it after
// converting their argument, as the conversion can run script.
StageLayout* layoutOf(Engine& e) {
    ScriptBridge* bridge = bridgeOf(e);
    TimelineInstance* root = bridge ? bridge->root() : nullptr;
    return root ? &root->stage.layout : nullptr;
}

// The frame buffer's size, or nothing when the host has not given one yet.
std::optional<std::pair<int, int>> frameSize(ScriptBridge& bridge) {
    // The service is optional and may not be set. A size with a zero or negative side counts as
    // not given, so callers get two positive numbers or nothing.
    if (!bridge.services().frameSize) return std::nullopt;
    const auto size = bridge.services().frameSize();
    if (size.first <= 0 || size.second <= 0) return std::nullopt;
    return size;
}

// ---- Stage ----

// The header's stage size; the frame buffer's under noScale.
template <bool Height>
Value stageSize(Engine& e, CallArgs&) {
    ScriptBridge* bridge = bridgeOf(e);
    if (!bridge) return Value::number(0);
    const StageLayout* layout = layoutOf(e);
    // Under noScale without a frame size yet, control falls through to the stage's own size.
    if (layout && layout->scaleMode == ScaleMode::NoScale) {
        if (const auto size = frameSize(*bridge)) return Value::number(Height ? size->second : size->first);
    }
    const Rect& stage = bridge->movie().stage;
    // Widened to double before subtracting, so extreme coordinates cannot overflow an integer.
    const double twips = Height ? static_cast<double>(stage.yMax) - stage.yMin
                                : static_cast<double>(stage.xMax) - stage.xMin;
    // 20 twips make a pixel: a stage 11000 twips wide answers 550, and 11010 answers 550.5.
    return Value::number(twips / 20.0);
}

// Read in both directions: setScaleMode looks up a mode by name, getScaleMode a name by mode. The
// spelling here is what scripts read back, so setting "NOSCALE" answers "noScale". A new mode
// needs an entry here, or getScaleMode would report it as "showAll".
constexpr std::pair<std::string_view, ScaleMode> SCALE_MODES[] = {
    {"showAll", ScaleMode::ShowAll},
    {"exactFit", ScaleMode::ExactFit},
    {"noBorder", ScaleMode::NoBorder},
    {"noScale", ScaleMode::NoScale},
};

// Folds only A to Z, independent of any locale; other characters must match exactly. `b` is
// expected to be ASCII, as the names in SCALE_MODES are.
bool sameCaseless(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != static_cast<char16_t>(y)) return false;
    }
    return true;
}

Value getScaleMode(Engine& e, CallArgs&) {
    const StageLayout* layout = layoutOf(e);
    // Without a layout the answer is the same mode a new StageLayout starts with.
    const ScaleMode mode = layout ? layout->scaleMode : ScaleMode::ShowAll;
    for (const auto& [name, m] : SCALE_MODES) {
        if (m == mode) return e.str(name);
    }
    return e.str("showAll");
}

// Names other than the four leave the mode as it is.
Value setScaleMode(Engine& e, CallArgs& c) {
    const std::u16string name = e.toText(c.arg(0));
    StageLayout* layout = layoutOf(e);
    if (!layout) return Value();
    for (const auto& [known, mode] : SCALE_MODES) {
        // Only the mode changes here. No onResize is sent, since noticeStageResize compares sizes
        // and not modes.
        if (sameCaseless(name, known)) layout->scaleMode = mode;
    }
    return Value();
}

// Builds the text from the flags in the fixed order T, B, L, R, so what a script reads can differ
// from what it wrote: "rt" comes back as "TR".
Value getAlign(Engine& e, CallArgs&) {
    const StageLayout* layout = layoutOf(e);
    std::string align;
    if (layout) {
        if (layout->top) align += 'T';
        if (layout->bottom) align += 'B';
        if (layout->left) align += 'L';
        if (layout->right) align += 'R';
    }
    return e.str(align);
}

// The letters T, B, L and R in any order and case; T wins over B and L over R.
Value setAlign(Engine& e, CallArgs& c) {
    const std::u16string text = e.toText(c.arg(0));
    StageLayout* layout = layoutOf(e);
    if (!layout) return Value();
    // Each assignment replaces the whole alignment. The flags are cleared first, so an empty text,
    // or one with none of the four letters, centres the stage on both axes.
    layout->top = layout->bottom = layout->left = layout->right = false;
    for (char16_t ch : text) {
        if (ch == u't' || ch == u'T') layout->top = true;
        if (ch == u'b' || ch == u'B') layout->bottom = true;
        if (ch == u'l' || ch == u'L') layout->left = true;
        if (ch == u'r' || ch == u'R') layout->right = true;
    }
    // Opposite edges are settled after all letters are read, which makes their order irrelevant:
    // "BRTL" sets all four flags, then loses bottom and right and reads back as "TL".
    if (layout->top) layout->bottom = false;
    if (layout->left) layout->right = false;
    return Value();
}

Value getShowMenu(Engine& e, CallArgs&) {
    const StageLayout* layout = layoutOf(e);
    // True without a layout, matching the default of showMenu.
    return Value::boolean(!layout || layout->showMenu);
}

Value setShowMenu(Engine& e, CallArgs& c) {
    const bool show = e.toBoolean(c.arg(0));
    if (StageLayout* layout = layoutOf(e)) layout->showMenu = show;
    return Value();
}

// Puts one object under two names in _global: the public Stage and the hidden slot.
// noticeStageResize uses the slot, so it still finds this object if a script assigns something
// else to Stage. Being in _global also keeps the object reachable while the calls below allocate.
void openStage(Engine& e) {
    Object* stage = e.newObject();
    e.global()->put(e.heap(), e.intern("Stage"), Value::object(stage), script::attr::Hidden | script::attr::OnlyV6);
    e.global()->put(e.heap(), e.intern(STAGE_SLOT), Value::object(stage),
                    script::attr::DontEnum | script::attr::DontDelete | script::attr::ReadOnly);
    // Width and height have no setter; they are worked out at each read and so follow the scale
    // mode and the frame buffer.
    defineAccessor(e, stage, "width", stageSize<false>, nullptr);
    defineAccessor(e, stage, "height", stageSize<true>, nullptr);
    defineAccessor(e, stage, "scaleMode", getScaleMode, setScaleMode);
    defineAccessor(e, stage, "align", getAlign, setAlign);
    defineAccessor(e, stage, "showMenu", getShowMenu, setShowMenu);
    // Prepares the object for listeners, which the onResize broadcast in noticeStageResize needs.
    makeListenerSource(e, stage, script::attr::Hidden);
}

// ---- System ----

Value nothing(Engine&, CallArgs&) { return Value(); }

// The host's yes-or-no answers.
struct Fact {
    std::string_view name;
    bool value;
};

// openSystem turns each entry into a property of capabilities. serverString repeats part of them
// as fixed text, so a changed value may have to change there too: avHardwareDisable, for one, is
// true here and AVD=t there.
constexpr Fact FACTS[] = {
    {"hasAudio", false},          {"hasMP3", false},          {"hasStreamingAudio", false},
    {"hasAudioEncoder", false},   {"hasVideoEncoder", false}, {"hasEmbeddedVideo", false},
    {"hasStreamingVideo", false}, {"hasAccessibility", false}, {"hasPrinting", false},
    {"hasScreenBroadcast", false}, {"hasScreenPlayback", false}, {"hasIME", false},
    {"isDebugger", false},        {"avHardwareDisable", true}, {"localFileReadDisable", false},
    // Flash Lite's own
    {"hasSharedObjects", true},   {"hasDataLoading", true},   {"has4WayKeyAS", true},
    {"hasQWERTYKeyboard", true},  {"hasMouse", false},        {"hasStylus", false},
    {"hasMappableSoftKeys", false}, {"hasEmail", false},      {"hasMMS", false},
    {"hasSMS", false},            {"hasMFI", false},          {"hasMIDI", false},
    {"hasSMAF", false},           {"hasCMIDI", false},        {"hasCompoundSound", false},
    {"hasXMLSocket", false},
};

// serverString carries this text and the manufacturer already URL-encoded, with %20 for the space
// and %2C for the comma. Change both places together.
constexpr std::string_view PLAYER_VERSION = "LNX 8,0,0,0";
constexpr std::string_view MANUFACTURER = "ZARP Linux";

// The frame buffer's size in pixels, or the stage's size until there is one. The integer division
// drops a part pixel: 11010 twips give 550 here, while Stage.width would answer 550.5.
std::pair<int, int> screenSize(Engine& e) {
    ScriptBridge* bridge = bridgeOf(e);
    if (!bridge) return {0, 0};
    if (const auto size = frameSize(*bridge)) return *size;
    // Before the host gives a frame buffer, the stage's size stands for it.
    const Rect& stage = bridge->movie().stage;
    return {(stage.xMax - stage.xMin) / 20, (stage.yMax - stage.yMin) / 20};
}

Value screenX(Engine& e, CallArgs&) { return Value::number(screenSize(e).first); }
Value screenY(Engine& e, CallArgs&) { return Value::number(screenSize(e).second); }

// The same facts URL-encoded, in the order the players of this kind send them; the language is
// the one the capabilities were made with.
Value serverString(Engine& e, CallArgs& c) {
    // Used when `self` is not an object or has no string under "language".
    std::string language = "xu";
    if (Object* capabilities = c.self.objectOrNull()) {
        script::Property* p = capabilities->findOwn(e.intern("language"), e.version());
        if (p && p->value.isString()) language = script::toUtf8(p->value.asString()->text());
    }
    // Taken at each read, so the R field follows the frame buffer: a buffer of 240 by 320 gives
    // "&R=240x320".
    const auto [width, height] = screenSize(e);
    std::string s = "A=f&SA=f&SV=f&EV=f&MP3=f&AE=f&VE=f&ACC=f&PR=f&SP=f&SB=f&DEB=f";
    s += "&V=LNX%208%2C0%2C0%2C0&M=ZARP%20Linux";
    s += "&R=" + std::to_string(width) + "x" + std::to_string(height);
    s += "&DP=72&COL=color&AR=1.0&OS=Linux&L=" + language + "&PT=StandAlone&AVD=t&LFD=f";
    return e.str(s);
}

Object* stringArray(Engine& e, std::initializer_list<std::string_view> items) {
    // Each new string is rooted as it is made, because making the next one, or the array itself,
    // may start a collection.
    script::RootedValues values(e.heap());
    for (std::string_view item : items) values.values.push_back(e.str(item));
    return e.newArray(values.values);
}

void openSystem(Engine& e) {
    // Rooted because the object is not reachable from _global until the put on the next line, and
    // interning the name may allocate before that.
    script::Rooted<Object*> system(e.heap(), e.newObject());
    e.global()->put(e.heap(), e.intern("System"), Value::object(system), script::attr::Hidden | script::attr::OnlyV6);
    // The 0 passes no attribute flags, DontEnum among them.
    e.defineValue(system, "useCodepage", Value::boolean(false), 0);
    e.defineValue(system, "exactSettings", Value::boolean(true), script::attr::OnlyV7);
    e.defineMethod(system, "showSettings", nothing);
    e.defineMethod(system, "setClipboard", nothing);

    // Attached to `system` right after it is made, as capabilities is below, so that it stays
    // reachable while its members are added.
    Object* security = e.newObject();
    e.defineValue(system, "security", Value::object(security));
    for (std::string_view name : {"allowDomain", "allowInsecureDomain", "loadPolicyFile"}) {
        e.defineMethod(security, name, nothing);
    }

    Object* capabilities = e.newObject();
    e.defineValue(system, "capabilities", Value::object(capabilities));
    e.defineValue(capabilities, "version", e.str(PLAYER_VERSION), 0);
    e.defineValue(capabilities, "os", e.str("Linux"), 0);
    e.defineValue(capabilities, "manufacturer", e.str(MANUFACTURER), 0);
    e.defineValue(capabilities, "playerType", e.str("StandAlone"), 0);
    // The host is asked once, here. serverString later reads this property back rather than asking
    // again, so the two agree.
    e.defineValue(capabilities, "language", e.str(hostLanguage()), 0);
    // Accessors, unlike the fixed values around them, because the frame buffer can appear or
    // change size after this runs.
    defineAccessor(e, capabilities, "screenResolutionX", screenX, nullptr);
    defineAccessor(e, capabilities, "screenResolutionY", screenY, nullptr);
    e.defineValue(capabilities, "screenDPI", Value::number(72), 0);
    e.defineValue(capabilities, "screenColor", e.str("color"), 0);
    e.defineValue(capabilities, "pixelAspectRatio", Value::number(1), 0);
    for (const Fact& fact : FACTS) e.defineValue(capabilities, fact.name, Value::boolean(fact.value), 0);
    e.defineValue(capabilities, "softKeyCount", Value::number(0), 0);
    e.defineValue(capabilities, "screenOrientation", e.str("normal"), 0);
    e.defineValue(capabilities, "imageMIMETypes",
                  Value::object(stringArray(e, {"image/jpeg", "image/png", "image/gif"})), 0);
    // Empty lists, in line with the audio and video entries of FACTS being false. MIMETypes
    // therefore names the image types alone, in an array of its own, so a script that alters one
    // list leaves the other as it was.
    e.defineValue(capabilities, "audioMIMETypes", Value::object(e.newArray()), 0);
    e.defineValue(capabilities, "videoMIMETypes", Value::object(e.newArray()), 0);
    e.defineValue(capabilities, "MIMETypes", Value::object(stringArray(e, {"image/jpeg", "image/png", "image/gif"})),
                  0);
    defineAccessor(e, capabilities, "serverString", serverString, nullptr);
}

}  // namespace

void openStageAndSystem(Engine& e, ScriptBridge&) {
    openStage(e);
    openSystem(e);
}

// Compares the frame buffer with the size last seen and broadcasts onResize when it changed under
// noScale. It has to be called repeatedly, as nothing else here watches the size.
void noticeStageResize(ScriptBridge& bridge) {
    script::Engine* e = bridge.existingEngine();
    TimelineInstance* root = bridge.root();
    const auto size = frameSize(bridge);
    // Returning before the layout is touched keeps the seen size at -1 until the host gives a real
    // one.
    if (!e || !root || !size) return;
    StageLayout& layout = root->stage.layout;
    // A negative width means no size was seen yet. Going from -1 to 240 by 320 is the starting
    // size, not a resize, and is only recorded.
    const bool first = layout.seenWidth < 0;
    const bool changed = size->first != layout.seenWidth || size->second != layout.seenHeight;
    // Recorded in every scale mode and before the early return. If the buffer turns from 240x320
    // to 320x240 under showAll, a later switch to noScale does not report that old change; the
    // next real one does.
    layout.seenWidth = size->first;
    layout.seenHeight = size->second;
    if (first || !changed || layout.scaleMode != ScaleMode::NoScale) return;
    script::Property* p = e->global()->findOwnAny(e->intern(STAGE_SLOT), false);
    // Without an object in the slot there is nobody to tell, and the new size stays recorded all
    // the same.
    if (Object* stage = p ? p->value.objectOrNull() : nullptr) {
        broadcastTopLevel(*e, stage, "onResize", bridge.movieVersion());
    }
}

}  // namespace player
