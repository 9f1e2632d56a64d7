// The native methods of com.tessam.flashlite.FlashBufferedImage: thin wrappers that lease the
// host behind the handle, move arrays and strings across JNI and call one host operation each.
// Nothing may unwind into the VM: every method ends in its failure answer when something throws.
#include <jni.h>

#include "animhost/core/entry_guard.h"
#include "animhost/core/handle_table.h"
#include "animhost/core/host_input.h"
#include "animhost/core/host_lifecycle.h"
#include "animhost/core/host_trace.h"

using namespace zarp::animhost;

// The VM finds a native method by its symbol name, so package, class and method must match the
// Java declaration exactly, and extern "C" keeps C++ from altering the name.
#define FLASH_NATIVE(result, name) extern "C" JNIEXPORT result JNICALL Java_com_tessam_flashlite_FlashBufferedImage_##name

// A failed createHost needs no test here: registerHost turns a null host into 0, the number no
// live host ever gets. Java therefore sees 0 for a refused host and for an exception alike.
FLASH_NATIVE(jint, nativeInit)(JNIEnv*, jclass, jint width, jint height, jint memoryKB) {
    return guardedEntry<jint>(0, [&] { return registerHost(createHost(width, height, memoryKB)); });
}

// The movie bytes and the name are borrowed from the VM and must both be given back on each path
// after they were obtained. The name goes to loadMovie in JNI's modified UTF-8.
FLASH_NATIVE(jboolean, nativeSetSWFBuffer)(JNIEnv* env, jclass, jint handle, jbyteArray data, jstring name) {
    if (!name || !env || !data) return JNI_FALSE;
    return guardedEntry<jboolean>(JNI_FALSE, [&]() -> jboolean {
        // The lease keeps the host's lock until the body returns, so calls on one handle run one
        // after another and nativeDestroy waits for the call in progress.
        HostLease host = findHost(handle);
        if (!host) return JNI_FALSE;
        jboolean isCopy = JNI_FALSE;
        jbyte* bytes = env->GetByteArrayElements(data, &isCopy);
        if (!bytes) return JNI_FALSE;
        const jsize length = env->GetArrayLength(data);
        bool result = false;
        // When the name cannot be obtained, result stays false and control still reaches the
        // release of the array.
        if (const char* text = env->GetStringUTFChars(name, nullptr)) {
            // This inner guard turns an exception from loadMovie into false, so that the two
            // releases below still run. With the outer guard alone, a throw would jump past them.
            result = guardedEntry<bool>(false, [&] {
                return loadMovie(*host, {reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)},
                                 text);
            });
            env->ReleaseStringUTFChars(name, text);
        }
        env->ReleaseByteArrayElements(data, bytes, 0);
        return result ? JNI_TRUE : JNI_FALSE;
    });
}

FLASH_NATIVE(jint, nativeGetPixels)(JNIEnv* env, jclass, jint handle, jintArray pixels) {
    if (!env || !pixels) return 0;
    return guardedEntry<jint>(0, [&]() -> jint {
        HostLease host = findHost(handle);
        if (!host) return 0;
        jboolean isCopy = JNI_FALSE;
        jint* elements = env->GetIntArrayElements(pixels, &isCopy);
        if (!elements) return 0;
        const jsize count = env->GetArrayLength(pixels);
        // jint and the host's pixel words are both 32 bits; the pixels are copied unchanged.
        static_assert(sizeof(jint) == sizeof(std::uint32_t));
        // The span carries the Java array's own length, which tells copyPixels how much room it
        // has.
        const bool copied =
            copyPixels(*host, {reinterpret_cast<std::uint32_t*>(elements), static_cast<std::size_t>(count)});
        // Mode 0 matters here: if the VM handed out a copy, this call writes the pixels back into
        // the Java array before freeing it. JNI_ABORT would discard them.
        env->ReleaseIntArrayElements(pixels, elements, 0);
        return copied ? 1 : 0;
    });
}

// Returns 0 for an unknown handle as well, so the count alone does not tell a dead handle from a
// movie without frames.
FLASH_NATIVE(jint, nativeGetNumberOfFrames)(JNIEnv*, jclass, jint handle) {
    return guardedEntry<jint>(0, [&]() -> jint {
        HostLease host = findHost(handle);
        return host ? frameCount(*host) : 0;
    });
}

FLASH_NATIVE(jboolean, nativeIsPlaying)(JNIEnv*, jclass, jint handle) {
    return guardedEntry<jboolean>(JNI_FALSE, [&]() -> jboolean {
        HostLease host = findHost(handle);
        // The lease is tested first, so isPlaying is not reached without a host.
        return host && isPlaying(*host) ? JNI_TRUE : JNI_FALSE;
    });
}

FLASH_NATIVE(jint, nativeStep)(JNIEnv* env, jclass, jint handle) {
    if (!env) return -1;
    return guardedEntry<jint>(-1, [&]() -> jint {
        HostLease host = findHost(handle);
        if (!host) return -1;
        HostTrace("in step %d", handle);
        const std::uint32_t status = stepHost(*host);
        HostTrace("before return");
        // Keeping the low 16 bits limits the answer to 0..65535, so no status can be mistaken for
        // the failure value -1. A status of 0x00010002, for example, is returned as 2.
        return static_cast<jint>(status & 0xFFFFu);
    });
}

// An unknown handle is ignored, and with no result Java cannot tell that from a rewind.
FLASH_NATIVE(void, nativeRewind)(JNIEnv*, jclass, jint handle) {
    guardedEntry([&] {
        if (HostLease host = findHost(handle)) rewindHost(*host);
    });
}

FLASH_NATIVE(jint, nativeGetFrameInterval)(JNIEnv*, jclass, jint handle) {
    return guardedEntry<jint>(0, [&]() -> jint {
        HostLease host = findHost(handle);
        return host ? frameInterval(*host) : 0;
    });
}

FLASH_NATIVE(void, nativeDestroy)(JNIEnv*, jclass, jint handle) {
    // unregisterHost first takes the handle out of the table, then waits for the running call. A
    // call that was already waiting for the same host then gets an empty lease and returns its
    // failure answer.
    guardedEntry([&] { unregisterHost(handle); });  // the returned owner destroys the host here
}

// Spelled as the Java class declares it.
FLASH_NATIVE(jint, naviteErrorCode)(JNIEnv*, jclass, jint handle) {
    // 0 stands both for no recorded error and for an unknown handle.
    return guardedEntry<jint>(0, [&]() -> jint {
        HostLease host = findHost(handle);
        return host ? static_cast<jint>(errorCode(*host)) : 0;
    });
}

// ---- beyond the ten: a new frame size, the current frame, and input ----

FLASH_NATIVE(jboolean, nativeSetFrameSize)(JNIEnv*, jclass, jint handle, jint width, jint height) {
    // The size is passed on as given; a refusal by resizeFrameBuffer and an unknown handle both
    // end as JNI_FALSE.
    return guardedEntry<jboolean>(JNI_FALSE, [&]() -> jboolean {
        HostLease host = findHost(handle);
        return host && resizeFrameBuffer(*host, width, height) ? JNI_TRUE : JNI_FALSE;
    });
}

FLASH_NATIVE(jint, nativeGetCurrentFrame)(JNIEnv*, jclass, jint handle) {
    // Fails with -1 where the frame count fails with 0, so a 0 from here comes from currentFrame
    // itself.
    return guardedEntry<jint>(-1, [&]() -> jint {
        HostLease host = findHost(handle);
        return host ? currentFrame(*host) : -1;
    });
}

namespace {

// -1 without a host as without an input operation (InputOutcome::NoOperation).
template <typename Send>
jint inputEntry(jint handle, Send send) {
    // Shared path of the four input methods: send runs while the lease is held, and its
    // InputOutcome goes to Java as a plain number. An exception gives the same -1 as a missing
    // host.
    return guardedEntry<jint>(static_cast<jint>(InputOutcome::NoOperation), [&]() -> jint {
        HostLease host = findHost(handle);
        return static_cast<jint>(host ? send(*host) : InputOutcome::NoOperation);
    });
}

}  // namespace

FLASH_NATIVE(jint, nativeMouseMove)(JNIEnv*, jclass, jint handle, jint x, jint y) {
    // Capturing by reference is sound because inputEntry runs the lambda before it returns and
    // does not keep it.
    return inputEntry(handle, [&](HostInstance& host) { return sendMouseMove(host, x, y); });
}

FLASH_NATIVE(jint, nativeMouseButton)(JNIEnv*, jclass, jint handle, jint x, jint y, jboolean down) {
    // A jboolean is an 8-bit number, so comparing with JNI_FALSE makes any nonzero value count as
    // pressed.
    return inputEntry(handle, [&](HostInstance& host) { return sendMouseButton(host, x, y, down != JNI_FALSE); });
}

FLASH_NATIVE(jint, nativeMouseWheel)(JNIEnv*, jclass, jint handle, jint delta) {
    return inputEntry(handle, [&](HostInstance& host) { return sendMouseWheel(host, delta); });
}

FLASH_NATIVE(jint, nativeKey)(JNIEnv*, jclass, jint handle, jint keyCode, jint character, jboolean down) {
    // The key code and the character travel as separate values, and both are passed on unchanged
    // for presses and releases alike.
    return inputEntry(handle,
                      [&](HostInstance& host) { return sendKey(host, keyCode, character, down != JNI_FALSE); });
}
