// JNI bridge from the Java tests to the substitute player's test control.
#include <jni.h>

#include <vector>

#include "player/player_test_control.h"

// Pastes the method name into the symbol the Java VM looks up, so it must match the native method
// of PlayerTestControl letter for letter, or the call fails to link when first used.
#define CONTROL_NATIVE(result, name) extern "C" JNIEXPORT result JNICALL Java_com_tessam_flashlite_PlayerTestControl_##name

CONTROL_NATIVE(void, reset)(JNIEnv*, jclass) { PTC_Reset(); }

CONTROL_NATIVE(void, setOperationMissing)(JNIEnv*, jclass, jint slot, jboolean missing) {
    PTC_SetOperationMissing(slot, missing ? 1 : 0);
}

CONTROL_NATIVE(void, setFrameBufferRefused)(JNIEnv*, jclass, jboolean refused) {
    PTC_SetFrameBufferRefused(refused ? 1 : 0);
}

// Copies the Java array twice because jlong and intptr_t can be different types: first into longs
// as the VM delivers it, then converted one by one into values. A null array is passed on as zero
// arguments.
CONTROL_NATIVE(jboolean, queueHostCall)(JNIEnv* env, jclass, jint operation, jint table, jint slot, jlongArray args) {
    std::vector<intptr_t> values;
    if (args) {
        const jsize count = env->GetArrayLength(args);
        std::vector<jlong> longs(static_cast<std::size_t>(count));
        env->GetLongArrayRegion(args, 0, count, longs.data());
        values.assign(longs.begin(), longs.end());
    }
    return PTC_QueueHostCall(operation, table, slot, values.data(), static_cast<int>(values.size())) ? JNI_TRUE
                                                                                                      : JNI_FALSE;
}

CONTROL_NATIVE(jint, livePlayerCount)(JNIEnv*, jclass) { return PTC_LivePlayerCount(); }

// Returns the events as a new String array in index order. A null from FindClass, NewObjectArray
// or NewStringUTF means that a Java exception is pending, so each of them ends the call at once.
CONTROL_NATIVE(jobjectArray, events)(JNIEnv* env, jclass) {
    const int count = PTC_EventCount();
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) return nullptr;
    jobjectArray result = env->NewObjectArray(count, stringClass, nullptr);
    if (!result) return nullptr;
    for (int i = 0; i < count; ++i) {
        jstring text = env->NewStringUTF(PTC_Event(i));
        if (!text) return nullptr;
        env->SetObjectArrayElement(result, i, text);
        // Every string takes a local reference, and those are otherwise released only when the
        // native method returns. Dropping each here keeps a long event list from filling the
        // table.
        env->DeleteLocalRef(text);
    }
    return result;
}
