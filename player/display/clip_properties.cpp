// The built-in properties of clips, by their GetProperty index (the names map to the same
// indexes): position, scale and rotation through the placement's matrix, size from the bounds of
// what the clip shows, alpha, visibility, names, paths, frames, the pointer and the properties
// every clip shares. A script's write of the matrix or the colour takes them from the tags.
#include <cmath>

#include "player/display/clip_geometry.h"
#include "player/display/data_requests.h"
#include "player/display/placement_properties.h"
#include "player/display/script_bridge.h"
#include "player/script/conversions.h"

namespace player {
namespace {

enum Index : int {
    X = 0, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height, Rotation, Target,
    FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect, SoundBufTime, Quality, XMouse, YMouse,
};

}  // namespace

script::Value ScriptBridge::getProperty(script::Object& clip, int index) {
    using script::Value;
    TimelineInstance* t = timelineOf(clip);
    if (!t || !engine_) return Value();
    const DisplayObject* placed = t->placement;
    switch (index) {
    case X:
    case Y:
        return Value::number(placed ? positionOf(*placed, index == X ? Axis::X : Axis::Y) : 0.0);
    case XScale:
        return Value::number(placed ? currentGeometry(*placed).xscale : 100.0);
    case YScale:
        return Value::number(placed ? currentGeometry(*placed).yscale : 100.0);
    case Rotation:
        return Value::number(placed ? currentGeometry(*placed).rotation : 0.0);
    case CurrentFrame:
        return Value::number(t->frame + 1);
    case TotalFrames:
    case FramesLoaded:
        // A movie delivered whole has every frame loaded; a root counts the header's frames.
        return Value::number(t->parent ? t->frameCount() : t->characters.movie().declaredFrameCount);
    case Alpha:
        return Value::number(placed ? alphaOf(*placed) : 100.0);
    case Visible: {
        const bool visible = placed ? placed->visible : true;
        return movie_.version < 5 ? Value::number(visible ? 1 : 0) : Value::boolean(visible);
    }
    case Width:
    case Height:
        return Value::number(sizeOf(clipBounds(*t, true), placed ? placed->matrix : raster::Matrix{},
                                    index == Width ? Axis::X : Axis::Y));
    case Target:
        return engine_->str(slashPath(clip));
    case Name:
        return placed ? engine_->str(script::fromUtf8(placed->name)) : engine_->str("");
    case DropTarget:
        return engine_->str(dropTargetOf(*t));
    case Url:
    {
        // The URL of the movie the clip belongs to: a loaded movie's root knows it.
        const TimelineInstance* from = t;
        while (from->parent && !from->movieUrl) from = from->parent;
        return engine_->str(script::fromUtf8(from->movieUrl ? *from->movieUrl : services_.movieUrl));
    }
    case HighQuality:
        return Value::number(highQuality_);
    case FocusRect:
        return focusRect_;
    case SoundBufTime:
        return Value::number(soundBufferTime_);
    case Quality:
        return engine_->str(quality_);
    case XMouse:
    case YMouse:
        return Value::number(pointIn(clipToStage(*t), mouseX_, mouseY_, index == XMouse ? Axis::X : Axis::Y));
    default:
        return Value();
    }
}

void ScriptBridge::setProperty(script::Object& clip, int index, const script::Value& value) {
    TimelineInstance* t = timelineOf(clip);
    if (!t || !engine_) return;
    // The global properties first: they need no placement (a root has none).
    switch (index) {
    case HighQuality: {
        const double n = engine_->toNumber(value);
        if (std::isfinite(n)) highQuality_ = n;
        return;
    }
    case FocusRect:
        focusRect_ = value.isObject() || value.isString() ? script::Value::boolean(engine_->toBoolean(value)) : value;
        return;
    case SoundBufTime: {
        const double n = engine_->toNumber(value);
        if (std::isfinite(n)) soundBufferTime_ = n;
        return;
    }
    case Quality: {
        std::u16string text = engine_->toText(value);
        for (char16_t& c : text) {
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        }
        if (text == u"LOW" || text == u"MEDIUM" || text == u"HIGH" || text == u"BEST") quality_ = text;
        return;
    }
    default:
        break;
    }
    // A conversion may run script (valueOf), which may remove the clip: the value comes first.
    const std::uint64_t serial = t->serial;
    Stage& stage = t->stage;
    double n = 0;
    std::u16string text;
    bool flag = false;
    if (index == Name) {
        text = engine_->toText(value);
    } else if (index == Visible) {
        flag = engine_->toBoolean(value);
    } else {
        n = engine_->toNumber(value);
    }
    if (!stage.isLive(t) || t->serial != serial) return;
    DisplayObject* placed = t->placement;
    if (!placed) return;
    if (index != Name && index != Visible && !std::isfinite(n)) return;
    switch (index) {
    case X:
    case Y:
        setPosition(*placed, index == X ? Axis::X : Axis::Y, n);
        return;
    case XScale:
        setGeometry(*placed, GeometryPart::XScale, n);
        return;
    case YScale:
        setGeometry(*placed, GeometryPart::YScale, n);
        return;
    case Rotation:
        setGeometry(*placed, GeometryPart::Rotation, n);
        return;
    case Width:
    case Height:
        setSize(*placed, clipBounds(*t, true), index == Width ? Axis::X : Axis::Y, n);
        return;
    case Alpha:
        setAlpha(*placed, n);
        return;
    case Visible:
        placed->visible = flag;
        return;
    case Name:
        placed->name = script::toUtf8(text);
        return;
    default:
        return;  // read-only, or no property
    }
}

}  // namespace player
