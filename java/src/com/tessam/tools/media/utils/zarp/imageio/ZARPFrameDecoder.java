package com.tessam.tools.media.utils.zarp.imageio;

import com.tessam.nativelib.BundledNativeLibrary;

/** The natives of the ImageIO plugin (libzarpimageio.so): decoding a frame of a container held in memory. */
final class ZARPFrameDecoder {
    static {
        BundledNativeLibrary.load("zarpimageio", ZARPFrameDecoder.class);
    }

    private ZARPFrameDecoder() {
    }

    /**
     * Decodes frame index of the container in the first length bytes of container into pixels
     * (ARGB rows from the top; at least width * height values). Gives 0, or a fault code that
     * {@link #faultText} describes. Prints nothing.
     */
    static native int decode(byte[] container, int length, int index, int[] pixels);

    /** A short description of a fault code. */
    static native String faultText(int fault);
}
