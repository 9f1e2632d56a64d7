// The built-in properties of clips, by their GetProperty index (the names map to the same
// indexes): position, scale and rotation through the placement's matrix, size from the bounds of
// what the clip shows, alpha, visibility, names, paths, frames, the pointer and the properties
// every clip shares. A script's write of the matrix or the colour takes them from the tags.
#include <algorithm>
#include <cmath>

#include "player/display/clip_geometry.h"
#include "player/display/data_requests.h"
#include "player/display/script_bridge.h"
#include "player/script/conversions.h"

namespace player {
namespace {

constexpr double TWIPS = 20;

enum Index : int {
    X = 0, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height, Rotation, Target,
    FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect, SoundBufTime, Quality, XMouse, YMouse,
};

ScriptGeometry currentGeometry(const DisplayObject& object) {
    return object.geometry ? *object.geometry : geometryOf(object.matrix);
}

void setGeometry(DisplayObject& object, const ScriptGeometry& geometry) {
    object.geometry = geometry;
    object.matrix = matrixOf(geometry, object.matrix);
    object.matrixLocked = true;
}

// Degrees brought into -180 ... 180.
double normalisedDegrees(double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    if (r < -180) r += 360;
    return r;
}

// The clip's box in its parent's space, twips; nullopt when it shows nothing.
std::optional<Box> boxInParent(const TimelineInstance& t) {
    const auto box = clipBounds(t, true);
    if (!box) return std::nullopt;
    return t.placement ? mapBox(*box, Affine::of(t.placement->matrix)) : *box;
}

}  // namespace

script::Value ScriptBridge::getProperty(script::Object& clip, int index) {
    using script::Value;
    TimelineInstance* t = timelineOf(clip);
    if (!t || !engine_) return Value();
    const DisplayObject* placed = t->placement;
    const raster::Matrix m = placed ? placed->matrix : raster::Matrix{};
    switch (index) {
    case X:
        return Value::number(double(m.tx) / TWIPS);
    case Y:
        return Value::number(double(m.ty) / TWIPS);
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
        return Value::number(placed ? placed->colorTransform.multA * 100.0 / 256.0 : 100.0);
    case Visible: {
        const bool visible = placed ? placed->visible : true;
        return movie_.version < 5 ? Value::number(visible ? 1 : 0) : Value::boolean(visible);
    }
    case Width:
    case Height: {
        const auto box = boxInParent(*t);
        if (!box) return Value::number(0);
        return Value::number((index == Width ? box->xMax - box->xMin : box->yMax - box->yMin) / TWIPS);
    }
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
    case YMouse: {
        Affine back;
        double x = mouseX_ * TWIPS, y = mouseY_ * TWIPS;
        if (!clipToStage(*t).invert(back)) return Value::number(0);
        back.apply(x, y);
        return Value::number((index == XMouse ? x : y) / TWIPS);
    }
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
    case Y: {
        const double twips = std::trunc(n * TWIPS);
        if (std::fabs(twips) > 1e9) return;
        (index == X ? placed->matrix.tx : placed->matrix.ty) = static_cast<float>(twips);
        placed->matrixLocked = true;
        return;
    }
    case XScale:
    case YScale:
    case Rotation: {
        ScriptGeometry g = currentGeometry(*placed);
        if (index == XScale) g.xscale = n;
        if (index == YScale) g.yscale = n;
        if (index == Rotation) g.rotation = normalisedDegrees(n);
        setGeometry(*placed, g);
        return;
    }
    case Width:
    case Height: {
        // The scale grows with the size; a clip that shows nothing keeps its scale.
        const auto box = boxInParent(*t);
        if (!box) return;
        const double old = (index == Width ? box->xMax - box->xMin : box->yMax - box->yMin) / TWIPS;
        if (old == 0) return;
        ScriptGeometry g = currentGeometry(*placed);
        (index == Width ? g.xscale : g.yscale) *= n / old;
        setGeometry(*placed, g);
        return;
    }
    case Alpha: {
        const double multiplier = std::trunc(n * 256 / 100);
        placed->colorTransform.multA = static_cast<std::int16_t>(std::clamp(multiplier, -32768.0, 32767.0));
        placed->colorLocked = true;
        return;
    }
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
