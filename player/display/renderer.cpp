// Drawing one frame: the display lists walked by depth through the composed matrices and colour
// transforms, masks made from clip objects, shapes and glyphs through the rasteriser and edit text
// through the host at its own depth (the host draws straight into the same frame buffer).
#include <cmath>
#include <memory>
#include <vector>

#include "player/display/movie_runtime.h"

namespace player {
namespace {

using raster::Matrix;
using raster::ColorTransform;
using raster::Mask;

float matrixScale(const Matrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

class Renderer {
public:
    Renderer(raster::Canvas& canvas, CharacterLibrary& characters, const DrawServices& services, float stageScale)
        : canvas_(canvas), characters_(characters), services_(services), stageScale_(stageScale) {}

    void drawList(TimelineInstance& timeline, const Matrix& m, const ColorTransform& cx, const Mask* clip,
                  Mask* maskOut) {
        std::vector<std::pair<std::uint16_t, std::unique_ptr<Mask>>> masks;
        for (auto& [depth, object] : timeline.displayList) {
            while (!masks.empty() && depth > masks.back().first) masks.pop_back();
            const Mask* current = masks.empty() ? clip : masks.back().second.get();
            if (object.clipDepth > 0) {
                auto mask = std::make_unique<Mask>(canvas_.width(), canvas_.height());
                drawObject(object, m, cx, current, mask.get());
                masks.emplace_back(object.clipDepth, std::move(mask));
                continue;
            }
            drawObject(object, m, cx, current, maskOut);
        }
    }

private:
    void drawObject(DisplayObject& object, const Matrix& parent, const ColorTransform& parentCx, const Mask* clip,
                    Mask* maskOut) {
        const Matrix m = parent * object.matrix;
        const ColorTransform cx = parentCx * object.colorTransform;
        if (object.sprite) {
            drawList(*object.sprite, m, cx, clip, maskOut);
            return;
        }
        Character* character = characters_.find(object.characterId);
        if (!character) return;
        if (auto* shape = std::get_if<Shape>(character)) {
            drawShape(*shape, m, cx, clip, maskOut);
        } else if (auto* text = std::get_if<StaticText>(character)) {
            drawStaticText(*text, m, cx, clip, maskOut);
        } else if (auto* edit = std::get_if<EditTextChar>(character)) {
            if (!maskOut) drawEdit(*edit, m, cx, clip);
        }
    }

    bool paintOf(const FillStyle& style, const Matrix& m, const ColorTransform& cx, raster::Paint& paint) {
        paint.colorTransform = cx;
        switch (style.kind) {
        case FillStyle::Kind::Solid:
            paint.source = style.color;
            return true;
        case FillStyle::Kind::Gradient: {
            raster::Gradient gradient = style.gradient;
            gradient.toDevice = m * style.gradient.toDevice;
            paint.source = std::move(gradient);
            return true;
        }
        case FillStyle::Kind::Bitmap: {
            Character* character = characters_.find(style.bitmapId);
            auto* bitmap = character ? std::get_if<Bitmap>(character) : nullptr;
            if (!bitmap) return false;
            raster::BitmapFill fill;
            fill.bitmap = {bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->width};
            fill.toDevice = m * style.bitmapMatrix;
            fill.repeat = style.repeat;
            fill.smooth = style.smooth;
            paint.source = fill;
            return true;
        }
        }
        return false;
    }

    void drawShape(const Shape& shape, const Matrix& m, const ColorTransform& cx, const Mask* clip, Mask* maskOut) {
        for (const ShapeLayer& layer : shape.layers) {
            for (const auto& fill : layer.fills) {
                const raster::Path path = fill.path.transformed(m);
                if (maskOut) {
                    canvas_.fillMask(path, shape.rule, *maskOut, clip);
                    continue;
                }
                raster::Paint paint;
                if (paintOf(fill.style, m, cx, paint)) canvas_.fillPath(path, shape.rule, paint, clip);
            }
            if (maskOut) continue;  // a mask is its filled area
            for (const auto& line : layer.lines) {
                raster::Paint paint;
                if (!paintOf(line.style.fill, m, cx, paint)) continue;
                raster::Stroke stroke;
                const float scale = line.style.noHScale && line.style.noVScale ? stageScale_ : matrixScale(m);
                stroke.width = line.style.width > 0 ? std::max(line.style.width * scale, 1e-3f) : 0.0f;
                stroke.startCap = line.style.startCap;
                stroke.endCap = line.style.endCap;
                stroke.join = line.style.join;
                stroke.miterLimit = line.style.miterLimit;
                stroke.joinMeetingEnds = !line.style.noClose;
                canvas_.strokePath(line.path.transformed(m), stroke, paint, clip);
            }
        }
    }

    void drawStaticText(const StaticText& text, const Matrix& m, const ColorTransform& cx, const Mask* clip,
                        Mask* maskOut) {
        const Matrix textMatrix = m * text.matrix;
        for (const TextRun& run : text.runs) {
            Character* character = characters_.find(run.fontId);
            auto* font = character ? std::get_if<GlyphFont>(character) : nullptr;
            if (!font || font->emSquare <= 0) continue;
            const float scale = run.height / font->emSquare;
            raster::Paint paint;
            paint.source = run.color;
            paint.colorTransform = cx;
            for (const auto& glyph : run.glyphs) {
                if (glyph.index >= font->glyphs.size()) continue;
                const Matrix place{scale, 0, 0, scale, glyph.x, run.y};
                const raster::Path path = font->glyphs[glyph.index].transformed(textMatrix * place);
                if (maskOut) {
                    canvas_.fillMask(path, raster::FillRule::NonZero, *maskOut, clip);
                } else {
                    canvas_.fillPath(path, raster::FillRule::NonZero, paint, clip);
                }
            }
        }
    }

    std::u16string convert(const std::string& text) {
        if (characters_.movie().version >= 6) return utf8ToUtf16(text);
        if (services_.host) {
            if (auto wide = services_.host->multiByteToUnicode(services_.self, text)) return *wide;
        }
        // Without the host's code page, bytes stand for themselves (Latin-1).
        return std::u16string(text.begin(), text.end());
    }

    void drawEdit(EditTextChar& edit, const Matrix& m, const ColorTransform& cx, const Mask* clip) {
        if (edit.def.border) {
            raster::Path box;
            const auto& b = edit.def.bounds;
            box.moveTo({static_cast<float>(b.xMin), static_cast<float>(b.yMin)});
            box.lineTo({static_cast<float>(b.xMax), static_cast<float>(b.yMin)});
            box.lineTo({static_cast<float>(b.xMax), static_cast<float>(b.yMax)});
            box.lineTo({static_cast<float>(b.xMin), static_cast<float>(b.yMax)});
            box.close();
            const raster::Path device = box.transformed(m);
            raster::Paint white, black;
            white.source = 0xFFFFFFFFu;
            black.source = 0xFF000000u;
            white.colorTransform = black.colorTransform = cx;
            canvas_.fillPath(device, raster::FillRule::NonZero, white, clip);
            raster::Stroke hairline;
            hairline.width = 0;
            canvas_.strokePath(device, hairline, black, clip);
        }
        if (!services_.host || !services_.fonts) return;
        if (!edit.text) {
            std::u16string text = convert(edit.def.text);
            edit.text = edit.def.html ? stripHtml(text) : std::move(text);
        }
        if (!edit.face) {
            edit.face = u"_sans";
            Character* character = edit.def.hasFont ? characters_.find(edit.def.fontId) : nullptr;
            if (auto* font = character ? std::get_if<GlyphFont>(character) : nullptr) {
                std::string name = font->name;
                while (!name.empty() && name.back() == '\0') name.pop_back();
                if (!name.empty()) edit.face = convert(name);
                edit.bold = font->bold;
                edit.italic = font->italic;
            }
        }
        const EditTextDraw how{*services_.host, services_.self, *services_.fonts, canvas_.width(), canvas_.height()};
        drawEditText(how, edit.def, *edit.text, *edit.face, edit.bold, edit.italic, m, cx);
    }

    raster::Canvas& canvas_;
    CharacterLibrary& characters_;
    const DrawServices& services_;
    float stageScale_;
};

}  // namespace

void MovieRuntime::draw(raster::Canvas& canvas, const DrawServices& services) {
    canvas.clear(0xFF000000u | (movie_->backgroundRgb & 0xFFFFFFu));
    const Matrix toDevice = stageToDevice(canvas.width(), canvas.height());
    Renderer renderer(canvas, characters_, services, toDevice.a);
    renderer.drawList(root_, toDevice, ColorTransform{}, nullptr, nullptr);
}

}  // namespace player
