package com.tessam.flashlite;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.lang.ref.Cleaner;

/**
 * A movie played by the native animation host, one frame per {@link #step()}, seen as a
 * {@link BufferedImage} of type {@code TYPE_INT_ARGB} that each step refreshes.
 *
 * <p>The native library {@code animhost} (libanimhost.so) is loaded when the class is first used,
 * from the library path or else from this jar; it opens the player library
 * {@code libflashlite_Pix8888_32.so} found beside itself, else through the normal library search
 * path. Calls on one instance from several threads take turns in the native host; {@link #close()}
 * may come from any thread, also while another is inside {@link #step()}, and waits for that step to
 * end. Close it (try-with-resources) to release the native player at once; an instance that is never
 * closed is released after it becomes unreachable.
 */
public class FlashBufferedImage implements AutoCloseable {
    static {
        // The player is opened by the host, which looks for it beside itself first.
        com.tessam.nativelib.BundledNativeLibrary.load("animhost", FlashBufferedImage.class, "libflashlite_Pix8888_32.so");
    }

    private static final Cleaner CLEANER = Cleaner.create();

    /** The native handle, shared with the cleaning action; it must not refer to the image itself. */
    private static final class NativeHost implements Runnable {
        private volatile int handle;

        NativeHost(int handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            int closing = handle;
            handle = 0;
            nativeDestroy(closing);
        }
    }

    private final NativeHost host;
    private final Cleaner.Cleanable cleanable;
    private final BufferedImage image;
    private final int[] pixels;

    /**
     * Creates a native player with a frame of the given size and a player memory of memoryKB
     * kilobytes.
     *
     * @throws IllegalStateException when the host or its player cannot be created
     */
    public FlashBufferedImage(int width, int height, int memoryKB) {
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException("frame size must be positive: " + width + " x " + height);
        }
        int handle = nativeInit(width, height, memoryKB);
        if (handle == 0) {
            throw new IllegalStateException("the animation host could not create a player");
        }
        host = new NativeHost(handle);
        cleanable = CLEANER.register(this, host);
        try {
            image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
            pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
            nativeGetPixels(handle(), pixels);
        } catch (Throwable failure) {
            // No instance will exist to close: release the native host now, not at some later GC.
            cleanable.clean();
            throw failure;
        }
    }

    private int handle() {
        return host.handle;
    }

    /** Hands the player a movie held in memory; name becomes its file:// URL. */
    public boolean setSWFBuffer(byte[] data, String name) {
        boolean loaded = nativeSetSWFBuffer(handle(), data, name);
        nativeGetPixels(handle(), pixels);
        return loaded;
    }

    /** The movie's frame count, -1 before a movie is loaded. */
    public int getNumberOfFrames() {
        return nativeGetNumberOfFrames(handle());
    }

    public boolean isPlaying() {
        return nativeIsPlaying(handle());
    }

    /** Advances one frame and refreshes the image; returns the player's step status (0..65535). */
    public int step() {
        int status = nativeStep(handle());
        nativeGetPixels(handle(), pixels);
        return status;
    }

    public void rewind() {
        nativeRewind(handle());
    }

    /** Milliseconds between steps: 100, or 300 once the player asked to go slower. */
    public int getFrameInterval() {
        return nativeGetFrameInterval(handle());
    }

    /** The last error the player reported since the start of the last step; 0 for none. */
    public int getErrorCode() {
        return naviteErrorCode(handle());
    }

    /** The current frame; the same image object is updated by every step. */
    public BufferedImage getImage() {
        return image;
    }

    /**
     * Releases the native player; later calls answer as for no player. Safe to call twice and from
     * any thread: a call running on another thread ends first.
     */
    @Override
    public void close() {
        cleanable.clean();
    }

    // The native methods. Every one accepts handle 0 (and an unknown handle) and then answers
    // false / 0, nativeStep -1, and the void ones do nothing.
    static native int nativeInit(int width, int height, int memoryKB);

    static native boolean nativeSetSWFBuffer(int handle, byte[] data, String name);

    static native int nativeGetPixels(int handle, int[] pixels);

    static native int nativeGetNumberOfFrames(int handle);

    static native boolean nativeIsPlaying(int handle);

    static native int nativeStep(int handle);

    static native void nativeRewind(int handle);

    static native int nativeGetFrameInterval(int handle);

    static native void nativeDestroy(int handle);

    // Spelled this way in the native library's interface.
    static native int naviteErrorCode(int handle);
}
