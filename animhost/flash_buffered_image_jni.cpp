// The native methods of com.tessam.flashlite.FlashBufferedImage: thin wrappers that look up the
// handle, move arrays and strings across JNI and call one host operation each.
#include <jni.h>

#include "animhost/handle_table.h"
#include "animhost/host_lifecycle.h"
#include "animhost/host_trace.h"

// The JVM binds these methods by symbol name, so package, class and method must match the Java
// declaration letter for letter; a mismatch shows up only when Java first calls the method.
#define FLASH_NATIVE(result, name) extern "C" JNIEXPORT result JNICALL Java_com_tessam_flashlite_FlashBufferedImage_##name

FLASH_NATIVE(jint, nativeInit)(JNIEnv*, jclass, jint width, jint height, jint memoryKB) {
    // A failed creation needs no test here: registerHost turns a null host into handle 0, which
    // the other methods treat as unknown.
    return registerHost(createHost(width, height, memoryKB));
}

FLASH_NATIVE(jboolean, nativeSetSWFBuffer)(JNIEnv* env, jclass, jint handle, jbyteArray data, jstring name) {
    HostInstance* host = findHost(handle);
    if (!host || !name || !env) return JNI_FALSE;
    if (!data) return JNI_FALSE;
    jboolean isCopy = JNI_FALSE;
    jbyte* bytes = env->GetByteArrayElements(data, &isCopy);
    if (!bytes) return JNI_FALSE;
    const jsize length = env->GetArrayLength(data);
    bool result = false;
    // If the string cannot be fetched, result stays false and control still reaches the array
    // release below, so the elements are not leaked.
    if (const char* text = env->GetStringUTFChars(name, nullptr)) {
        // Both pointers are valid only until the two releases that follow.
        result = loadMovie(*host,
                           {reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)}, text);
        env->ReleaseStringUTFChars(name, text);
    }
    env->ReleaseByteArrayElements(data, bytes, 0);
    return result ? JNI_TRUE : JNI_FALSE;
}

FLASH_NATIVE(jint, nativeGetPixels)(JNIEnv* env, jclass, jint handle, jintArray pixels) {
    HostInstance* host = findHost(handle);
    if (!host || !env || !pixels) return 0;
    jboolean isCopy = JNI_FALSE;
    jint* elements = env->GetIntArrayElements(pixels, &isCopy);
    if (!elements) return 0;
    const jsize count = env->GetArrayLength(pixels);
    // jint and the host's pixel words are both 32 bits; the pixels are copied unchanged.
    static_assert(sizeof(jint) == sizeof(std::uint32_t));
    const bool copied =
        copyPixels(*host, {reinterpret_cast<std::uint32_t*>(elements), static_cast<std::size_t>(count)});
    // Mode 0 copies the elements back when JNI handed out a copy, which is how the pixels reach
    // the Java array; JNI_ABORT would drop them. The release is also due when copyPixels fails.
    env->ReleaseIntArrayElements(pixels, elements, 0);
    return copied ? 1 : 0;
}

FLASH_NATIVE(jint, nativeGetNumberOfFrames)(JNIEnv*, jclass, jint handle) {
    HostInstance* host = findHost(handle);
    return host ? frameCount(*host) : 0;
}

FLASH_NATIVE(jboolean, nativeIsPlaying)(JNIEnv*, jclass, jint handle) {
    HostInstance* host = findHost(handle);
    return host && isPlaying(*host) ? JNI_TRUE : JNI_FALSE;
}

FLASH_NATIVE(jint, nativeStep)(JNIEnv* env, jclass, jint handle) {
    HostInstance* host = findHost(handle);
    if (!host || !env) return -1;
    HostTrace("in step %d", handle);
    const std::uint32_t status = stepHost(*host);
    HostTrace("before return");
    // Keeping the low 16 bits makes the result 0 to 65535, so it cannot be mistaken for the -1 of
    // an unknown handle; a status of 0x00010005 comes back as 5.
    return static_cast<jint>(status & 0xFFFFu);
}

FLASH_NATIVE(void, nativeRewind)(JNIEnv*, jclass, jint handle) {
    if (HostInstance* host = findHost(handle)) rewindHost(*host);
}

FLASH_NATIVE(jint, nativeGetFrameInterval)(JNIEnv*, jclass, jint handle) {
    HostInstance* host = findHost(handle);
    return host ? frameInterval(*host) : 0;
}

// The handle is gone from the table before the host is destroyed, so a second call with it finds
// nothing and does nothing.
FLASH_NATIVE(void, nativeDestroy)(JNIEnv*, jclass, jint handle) {
    unregisterHost(handle);  // the returned owner destroys the host here
}

// Spelled as the Java class declares it.
FLASH_NATIVE(jint, naviteErrorCode)(JNIEnv*, jclass, jint handle) {
    HostInstance* host = findHost(handle);
    return host ? static_cast<jint>(errorCode(*host)) : 0;
}
