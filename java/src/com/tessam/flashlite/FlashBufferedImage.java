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
 *
 * <p>The frame can be given a new size ({@link #setFrameSize}); the movie is then drawn at that size
 * into a new image. Pointer and key input reaches the movie's buttons and listeners through
 * {@link #mouseMove}, {@link #mouseDown}, {@link #mouseUp}, {@link #mouseWheel}, {@link #keyDown} and
 * {@link #keyUp}; a player library without input support ignores them.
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

    /** The image and the pixel array behind it, replaced together when the frame size changes. */
    private record Frame(BufferedImage image, int[] pixels) {
        static Frame of(int width, int height) {
            BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
            return new Frame(image, ((DataBufferInt) image.getRaster().getDataBuffer()).getData());
        }
    }

    private final NativeHost host;
    private final Cleaner.Cleanable cleanable;
    private volatile Frame frame;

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
            frame = Frame.of(width, height);
            refresh();
        } catch (Throwable failure) {
            // No instance will exist to close: release the native host now, not at some later GC.
            cleanable.clean();
            throw failure;
        }
    }

    private int handle() {
        return host.handle;
    }

    private void refresh() {
        nativeGetPixels(handle(), frame.pixels());
    }

    /** Hands the player a movie held in memory; name becomes its file:// URL. */
    public boolean setSWFBuffer(byte[] data, String name) {
        boolean loaded = nativeSetSWFBuffer(handle(), data, name);
        refresh();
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
        refresh();
        return status;
    }

    public void rewind() {
        nativeRewind(handle());
    }

    /** The frame the movie shows, from 1; 0 before the first step; -1 when the player cannot tell or is closed. */
    public int getCurrentFrame() {
        return nativeGetCurrentFrame(handle());
    }

    /** Milliseconds between steps: 100, or 300 once the player asked to go slower. */
    public int getFrameInterval() {
        return nativeGetFrameInterval(handle());
    }

    /** The last error the player reported since the start of the last step; 0 for none. */
    public int getErrorCode() {
        return naviteErrorCode(handle());
    }

    /**
     * The current frame. The same image object is updated by every step and by input that redraws
     * the movie, until {@link #setFrameSize} replaces it.
     */
    public BufferedImage getImage() {
        return frame.image();
    }

    /**
     * Gives the frame a new size: the player draws the current frame again at that size, into a new
     * image that {@link #getImage()} returns from now on (the old image keeps the old frame; a player
     * library that does not draw on a new frame buffer leaves it white until the next step). False,
     * with the frame unchanged, when the player refuses the size or has been closed.
     *
     * @throws IllegalArgumentException for a size that is not positive
     */
    public boolean setFrameSize(int width, int height) {
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException("frame size must be positive: " + width + " x " + height);
        }
        Frame resized = Frame.of(width, height);
        if (!nativeSetFrameSize(handle(), width, height)) {
            return false;
        }
        nativeGetPixels(handle(), resized.pixels());
        frame = resized;
        return true;
    }

    /**
     * The pointer moved to (x, y), in pixels of the frame from its top left corner; a point outside
     * the frame is a pointer that left it. Each input method runs the movie's handlers at once and
     * returns true when they changed the frame, which the image then shows; false when the frame is
     * unchanged or the player takes no input.
     */
    public boolean mouseMove(int x, int y) {
        return redrawn(nativeMouseMove(handle(), x, y));
    }

    /** The primary button was pressed at (x, y). */
    public boolean mouseDown(int x, int y) {
        return redrawn(nativeMouseButton(handle(), x, y, true));
    }

    /** The primary button was released at (x, y). */
    public boolean mouseUp(int x, int y) {
        return redrawn(nativeMouseButton(handle(), x, y, false));
    }

    /** The wheel turned by delta lines, positive away from the user (the opposite sign of Swing's rotation). */
    public boolean mouseWheel(int delta) {
        return redrawn(nativeMouseWheel(handle(), delta));
    }

    /**
     * A key went down (also for each repeat), given as {@link java.awt.event.KeyEvent#getKeyCode()}
     * and {@link java.awt.event.KeyEvent#getKeyChar()} ({@code KeyEvent.CHAR_UNDEFINED} for none). The
     * movie sees its own key codes and the character typed.
     */
    public boolean keyDown(int keyCode, char keyChar) {
        return redrawn(nativeKey(handle(), MovieKeys.code(keyCode), MovieKeys.character(keyCode, keyChar), true));
    }

    /** A key went up; the arguments as for {@link #keyDown}. */
    public boolean keyUp(int keyCode, char keyChar) {
        return redrawn(nativeKey(handle(), MovieKeys.code(keyCode), MovieKeys.character(keyCode, keyChar), false));
    }

    private boolean redrawn(int outcome) {
        if (outcome != 1) {
            return false;
        }
        refresh();
        return true;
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

    // Beyond the ten: with handle 0, an unknown handle or a closed player, nativeSetFrameSize answers
    // false, nativeGetCurrentFrame and the input methods -1, as for a player without those
    // operations. Otherwise the input methods answer 1 when the frame was redrawn, 0 when not.
    static native boolean nativeSetFrameSize(int handle, int width, int height);

    static native int nativeGetCurrentFrame(int handle);

    static native int nativeMouseMove(int handle, int x, int y);

    static native int nativeMouseButton(int handle, int x, int y, boolean down);

    static native int nativeMouseWheel(int handle, int delta);

    static native int nativeKey(int handle, int keyCode, int character, boolean down);
}
