// Natives of the ImageIO plugin (com.tessam.tools.media.utils.zarp.imageio.ZARPFrameDecoder): a frame
// decoded from container bytes the VM already holds, straight into the image's pixel array.
#include <jni.h>

#include <cstdint>
#include <span>
#include <string>

#include "reader/frame_inspection.h"

namespace {

// Fault code for arrays the VM cannot pin or whose lengths do not fit the call.
constexpr jint BAD_ARGUMENTS = 1000;

// A primitive array pinned for the length of one call; no JNI calls may happen while it is held.
class PinnedArray {
public:
    PinnedArray(JNIEnv* env, jarray array) : env_(env), array_(array) {
        if (array_ != nullptr) elements_ = env_->GetPrimitiveArrayCritical(array_, nullptr);
    }
    ~PinnedArray() {
        if (elements_ != nullptr) env_->ReleasePrimitiveArrayCritical(array_, elements_, 0);
    }
    PinnedArray(const PinnedArray&) = delete;
    PinnedArray& operator=(const PinnedArray&) = delete;
    void* get() const { return elements_; }

private:
    JNIEnv* env_;
    jarray array_;
    void* elements_ = nullptr;
};

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_tessam_tools_media_utils_zarp_imageio_ZARPFrameDecoder_decode(JNIEnv* env, jclass,
                                                                                           jbyteArray container,
                                                                                           jint length, jint index,
                                                                                           jintArray pixels) {
    if (container == nullptr || pixels == nullptr || length < 0) return BAD_ARGUMENTS;
    if (length > env->GetArrayLength(container)) return BAD_ARGUMENTS;
    const auto pixelCount = static_cast<std::size_t>(env->GetArrayLength(pixels));
    const PinnedArray bytes(env, container);
    const PinnedArray values(env, pixels);
    if (bytes.get() == nullptr || values.get() == nullptr) return BAD_ARGUMENTS;
    const std::span<const std::uint8_t> file(static_cast<const std::uint8_t*>(bytes.get()),
                                             static_cast<std::size_t>(length));
    const std::span<std::uint32_t> out(static_cast<std::uint32_t*>(values.get()), pixelCount);
    // An empty output would mean "check only"; a zero-sized picture has nothing to write anyway.
    if (out.empty()) return BAD_ARGUMENTS;
    return static_cast<jint>(zarp::decodeFrameStrict(file, index, out).fault);
}

JNIEXPORT jstring JNICALL Java_com_tessam_tools_media_utils_zarp_imageio_ZARPFrameDecoder_faultText(JNIEnv* env,
                                                                                                jclass, jint fault) {
    if (fault == BAD_ARGUMENTS) return env->NewStringUTF("arrays unusable for decoding");
    const std::string text(zarp::describeFault(static_cast<zarp::FrameFault>(fault)));
    return env->NewStringUTF(text.c_str());
}

}  // extern "C"
