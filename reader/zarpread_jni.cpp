// Native methods of com.tessam.tools.media.utils.zarp.ZARPImage. Every call maps the container
// file anew and keeps nothing; calls on different threads share no memory.
#include <jni.h>

#include <algorithm>
#include <cstdio>

#include "reader/container_parser.h"
#include "reader/frame_decoder.h"
#include "reader/whole_file.h"

namespace {

// The path's UTF-8 characters for the length of one call.
class PathChars {
public:
    PathChars(JNIEnv* env, jstring path) : env_(env), path_(path) {
        if (path_ != nullptr) chars_ = env_->GetStringUTFChars(path_, nullptr);
    }
    ~PathChars() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(path_, chars_);
    }
    PathChars(const PathChars&) = delete;
    PathChars& operator=(const PathChars&) = delete;
    const char* get() const { return chars_; }

private:
    JNIEnv* env_;
    jstring path_;
    const char* chars_ = nullptr;
};

// Assertion messages are buffered while a call runs; the Java side sees them when it returns.
struct FlushOnReturn {
    FlushOnReturn() = default;
    FlushOnReturn(const FlushOnReturn&) = delete;
    FlushOnReturn& operator=(const FlushOnReturn&) = delete;
    ~FlushOnReturn() { std::fflush(stdout); }
};

// The common frame of the six queries: -1 for no path or an unreadable file, 0 when the VM cannot
// give the path's characters, else the query's answer.
template <typename Query>
auto answerQuery(JNIEnv* env, jstring path, bool echoPath, Query query) -> decltype(query({})) {
    if (path == nullptr) return -1;
    const FlushOnReturn flush;
    const PathChars chars(env, path);
    if (chars.get() == nullptr) return 0;
    if (echoPath) std::printf("\n%s\n", chars.get());
    const auto file = zarp::readWholeFile(chars.get());
    if (!file) return -1;
    return query(file->bytes());
}

using Bytes = std::span<const std::uint8_t>;

// Puts a frame's rows into the Java array a band at a time: the array's first
// min(length, width * height) values, the rest untouched. Bands that fall wholly within those
// values are decoded in place through a critical section of the array; the band holding the cut
// (a short array) is decoded aside and its leading part copied in.
class JavaArraySink final : public zarp::FrameRowSink {
public:
    JavaArraySink(JNIEnv* env, jintArray pixels)
        : env_(env), pixels_(pixels),
          length_(pixels != nullptr ? static_cast<std::size_t>(std::max<jsize>(env->GetArrayLength(pixels), 0)) : 0) {}
    JavaArraySink(const JavaArraySink&) = delete;
    JavaArraySink& operator=(const JavaArraySink&) = delete;
    ~JavaArraySink() override { releaseCritical(); }

    bool start(const zarp::FrameShape& shape) override {
        width_ = static_cast<std::size_t>(shape.width);
        count_ = std::min(length_, width_ * static_cast<std::size_t>(shape.height));
        return true;
    }

    std::span<std::uint32_t> openBand(std::int32_t firstRow, std::int32_t rows) override {
        const std::size_t begin = static_cast<std::size_t>(firstRow) * width_;
        const std::size_t end = begin + static_cast<std::size_t>(rows) * width_;
        if (pixels_ == nullptr || end > count_) return {};
        critical_ = static_cast<std::uint32_t*>(env_->GetPrimitiveArrayCritical(pixels_, nullptr));
        if (critical_ == nullptr) return {};  // the VM will not pin it: decode aside and copy
        return {critical_ + begin, end - begin};
    }

    void closeBand(std::int32_t firstRow, std::span<const std::uint32_t> rows, bool complete) override {
        if (critical_ != nullptr) {
            releaseCritical();
            return;
        }
        const std::size_t begin = static_cast<std::size_t>(firstRow) * width_;
        if (!complete || pixels_ == nullptr || begin >= count_ || env_->ExceptionCheck()) return;
        const std::size_t count = std::min(rows.size(), count_ - begin);
        env_->SetIntArrayRegion(pixels_, static_cast<jsize>(begin), static_cast<jsize>(count),
                                reinterpret_cast<const jint*>(rows.data()));
    }

private:
    void releaseCritical() {
        if (critical_ != nullptr) env_->ReleasePrimitiveArrayCritical(pixels_, critical_, 0);
        critical_ = nullptr;
    }

    JNIEnv* env_;
    jintArray pixels_;
    std::size_t length_;
    std::size_t width_ = 0;
    std::size_t count_ = 0;
    std::uint32_t* critical_ = nullptr;
};


}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_tessam_tools_media_utils_zarp_ZARPImage_isValidZARPFile(JNIEnv* env, jclass,
                                                                                        jstring path) {
    return answerQuery(env, path, false, [](Bytes file) -> jint { return zarp::isContainer(file); });
}

JNIEXPORT jint JNICALL Java_com_tessam_tools_media_utils_zarp_ZARPImage_getZARPImageWidth(JNIEnv* env, jclass,
                                                                                          jstring path) {
    return answerQuery(env, path, true, [](Bytes file) -> jint { return zarp::containerWidth(file); });
}

JNIEXPORT jint JNICALL Java_com_tessam_tools_media_utils_zarp_ZARPImage_getZARPImageHeight(JNIEnv* env, jclass,
                                                                                           jstring path) {
    return answerQuery(env, path, false, [](Bytes file) -> jint { return zarp::containerHeight(file); });
}

JNIEXPORT jint JNICALL Java_com_tessam_tools_media_utils_zarp_ZARPImage_getNumberOfFrames(JNIEnv* env, jclass,
                                                                                          jstring path) {
    return answerQuery(env, path, false, [](Bytes file) -> jint { return zarp::frameCount(file); });
}

JNIEXPORT jint JNICALL Java_com_tessam_tools_media_utils_zarp_ZARPImage_getNumberOfLoops(JNIEnv* env, jclass,
                                                                                         jstring path) {
    return answerQuery(env, path, false, [](Bytes file) -> jint { return zarp::loopCount(file); });
}

JNIEXPORT jlong JNICALL Java_com_tessam_tools_media_utils_zarp_ZARPImage_getZARPImageFrameTime(JNIEnv* env, jclass,
                                                                                              jstring path,
                                                                                              jint index) {
    // The stored 32-bit word, sign-extended.
    return answerQuery(env, path, false, [index](Bytes file) -> jlong { return zarp::frameTime(file, index); });
}

JNIEXPORT jint JNICALL Java_com_tessam_tools_media_utils_zarp_ZARPImage_getZARPImageFrame(JNIEnv* env, jclass,
                                                                                          jstring path,
                                                                                          jintArray pixels,
                                                                                          jint index) {
    const FlushOnReturn flush;
    std::optional<zarp::FileContents> file;
    {
        const PathChars chars(env, path);
        if (path != nullptr && chars.get() == nullptr) return 0;
        if (path == nullptr) return -1;
        file = zarp::readWholeFile(chars.get());
    }
    if (!file) return -1;
    const Bytes bytes = file->bytes();
    if (index < 0 || index >= zarp::frameCount(bytes)) return -1;
    // Straight into the array, band by band; with a null array the frame is still decoded, for
    // its result and its assertion messages.
    JavaArraySink sink(env, pixels);
    if (!zarp::decodeFrameRows(bytes, index, sink)) return -1;
    return 0;
}

}  // extern "C"
