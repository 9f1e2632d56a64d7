#include "player/display/video_decoder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace player {
namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

AVCodecID codecIdOf(std::uint8_t codec) {
    switch (codec) {
    case video_codec::H263: return AV_CODEC_ID_FLV1;
    case video_codec::ScreenVideo: return AV_CODEC_ID_FLASHSV;
    case video_codec::Vp6: return AV_CODEC_ID_VP6F;
    case video_codec::Vp6Alpha: return AV_CODEC_ID_VP6A;
    case video_codec::ScreenVideo2: return AV_CODEC_ID_FLASHSV2;
    default: return AV_CODEC_ID_NONE;
    }
}

// libavcodec pulls in some ninety libraries, some of which (GLib's type system among them) set up
// state in their initializers that cannot be torn down and set up again. The host unloads the
// player when it is done with it; pinning the codec libraries keeps them loaded for the process
// instead of unloading and maybe reloading them with the player. Runs when the player is loaded.
void pinLibrary(const void* symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || !info.dli_fname) return;
    if (void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

[[maybe_unused]] const bool codecLibrariesPinned = [] {
    pinLibrary(reinterpret_cast<const void*>(&avcodec_version));
    pinLibrary(reinterpret_cast<const void*>(&swscale_version));
    return true;
}();

// Movie data is untrusted: a broken frame is an ordinary outcome, not something to print.
void quietLibav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::uint32_t premultiplied(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    if (a == 255) return argb;
    auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((argb >> 16) & 0xFF) << 16) | (channel((argb >> 8) & 0xFF) << 8) | channel(argb & 0xFF);
}

class LibavVideoDecoder final : public FrameDecoder {
public:
    LibavVideoDecoder(const VideoStreamDef& stream, const AVCodec* codec, bool stripAdjustment)
        : stream_(stream), codec_(codec), strip_(stripAdjustment) {}

    bool open(std::span<const std::uint8_t> firstFrame) {
        if (strip_ && !firstFrame.empty()) adjustment_ = firstFrame[0];
        frame_.reset(av_frame_alloc());
        kept_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        return frame_ && kept_ && packet_ && reopen();
    }

    void restart() override {
        if (!reopen()) context_.reset();
        av_frame_unref(kept_.get());
        hasPicture_ = false;
    }

    bool feed(std::span<const std::uint8_t> data) override {
        if (!context_) return false;
        if (strip_) data = data.empty() ? data : data.subspan(1);
        if (data.empty() || data.size() > std::size_t{INT32_MAX} - AV_INPUT_BUFFER_PADDING_SIZE) return false;
        av_packet_unref(packet_.get());
        if (av_new_packet(packet_.get(), static_cast<int>(data.size())) < 0) return false;
        std::memcpy(packet_->data, data.data(), data.size());
        if (stream_.codec == video_codec::Vp6Alpha && vp6AlphaOffsetIsLittleEndian(data)) {
            std::swap(packet_->data[0], packet_->data[2]);
        }
        if (avcodec_send_packet(context_.get(), packet_.get()) < 0) return false;
        bool produced = false;
        // receive_frame clears its frame even when it fails: each picture moves to kept_ at once.
        while (avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
            av_frame_unref(kept_.get());
            av_frame_move_ref(kept_.get(), frame_.get());
            produced = true;
        }
        if (produced) hasPicture_ = true;
        return produced;
    }

    std::optional<Bitmap> picture(std::size_t maxPixels, bool* overBudget) override {
        if (!hasPicture_ || !kept_ || kept_->width <= 0 || kept_->height <= 0) return std::nullopt;
        const AVFrame& f = *kept_;
        int width = f.width, height = f.height;
        const bool vp6 = stream_.codec == video_codec::Vp6 || stream_.codec == video_codec::Vp6Alpha;
        if (vp6) {
            // Coded in whole macroblocks: the shown part is the top left of the stream's size.
            width = std::min<int>(width, stream_.width);
            height = std::min<int>(height, stream_.height);
        }
        if (width > MAX_BITMAP_SIDE || height > MAX_BITMAP_SIDE) return std::nullopt;
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        if (pixels > maxPixels) {
            if (overBudget) *overBudget = true;
            return std::nullopt;
        }
        const auto format = static_cast<AVPixelFormat>(f.format);
        scaler_.reset(sws_getCachedContext(scaler_.release(), width, height, format, width, height, AV_PIX_FMT_RGB32,
                                           SWS_POINT, nullptr, nullptr, nullptr));
        if (!scaler_) return std::nullopt;
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(scaler_.get(), bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);  // limited range in
        Bitmap out;
        out.width = width;
        out.height = height;
        out.pixels.assign(pixels, 0xFF000000u);
        std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scaler_.get(), f.data, f.linesize, 0, height, dst, dstStride) != height) return std::nullopt;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
            for (auto& p : out.pixels) p = premultiplied(p);  // decoded alpha is straight
        } else {
            for (auto& p : out.pixels) p |= 0xFF000000u;
        }
        return out;
    }

private:
    bool reopen() {
        context_.reset(avcodec_alloc_context3(codec_));
        if (!context_) return false;
        context_->thread_count = 1;
        // Only the stream's own size is charged to the budget: a coded picture may outgrow it by
        // its macroblock padding and a writer's slack, never by orders of magnitude.
        const std::int64_t slack = 4 * (std::int64_t{stream_.width} + 16) * (std::int64_t{stream_.height} + 16);
        context_->max_pixels = std::min<std::int64_t>(slack, INT32_MAX);
        if (adjustment_) {
            context_->extradata = static_cast<std::uint8_t*>(av_mallocz(1 + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!context_->extradata) return false;
            context_->extradata[0] = *adjustment_;
            context_->extradata_size = 1;
        }
        if (avcodec_open2(context_.get(), codec_, nullptr) < 0) {
            context_.reset();
            return false;
        }
        return true;
    }

    VideoStreamDef stream_;
    const AVCodec* codec_;
    bool strip_;
    std::optional<std::uint8_t> adjustment_;
    CodecContextPtr context_;
    FramePtr frame_;
    FramePtr kept_;  // the last picture decoded
    PacketPtr packet_;
    ScalerPtr scaler_;
    bool hasPicture_ = false;
};

}  // namespace

std::unique_ptr<FrameDecoder> makeVideoDecoder(const VideoStreamDef& stream, std::span<const std::uint8_t> firstFrame) {
    const AVCodecID id = codecIdOf(stream.codec);
    if (id == AV_CODEC_ID_NONE) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return nullptr;
    quietLibav();
    auto decoder = std::make_unique<LibavVideoDecoder>(stream, codec, vp6CarriesAdjustmentByte(stream, firstFrame));
    if (!decoder->open(firstFrame)) return nullptr;
    return decoder;
}

}  // namespace player
