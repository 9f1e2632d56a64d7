// Native methods of com.tessam.tools.media.utils.zarp.ZARPImage. Every call reads the container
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
    const auto frame = zarp::decodeFrame(bytes, index);
    if (!frame) return -1;

    if (pixels != nullptr) {
        // One copy straight into the array: the array's first min(length, width * height) values,
        // the rest untouched, as a fetch of its elements followed by a copy-back would leave it.
        const auto length = static_cast<std::size_t>(std::max<jsize>(env->GetArrayLength(pixels), 0));
        const std::size_t count = std::min(length, frame->pixels.size());
        if (count > 0)
            env->SetIntArrayRegion(pixels, 0, static_cast<jsize>(count),
                                   reinterpret_cast<const jint*>(frame->pixels.data()));
    }
    return 0;
}

}  // extern "C"
