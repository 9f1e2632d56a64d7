package com.tessam.tools.media.utils.zarp;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Reads ZARP container files (still and animated pictures prepared by zarpconv) through the native
 * library {@code zarpread}. Every call takes the container's path, reads the file anew and keeps
 * nothing between calls; calls may run on several threads at once.
 *
 * <p>Frames come back as 32-bit ARGB values (alpha in bits 24-31), the layout of
 * {@link BufferedImage#TYPE_INT_ARGB}. Malformed containers are reported on the process's standard
 * output as "[BRISKO] assertion: ZarpDrawer, line N" messages.
 */
public final class ZARPImage {
    static {
        com.tessam.nativelib.BundledNativeLibrary.load("zarpread", ZARPImage.class);
    }

    private ZARPImage() {
    }

    /** 1 when the file is a container, 0 when it is not (or the path's characters are unavailable), -1 when it cannot be read or path is null. */
    public static native int isValidZARPFile(String path);

    /** The picture's width, or -1. Prints a line break, the path and a line break to standard output first. */
    public static native int getZARPImageWidth(String path);

    /** The picture's height, or -1. */
    public static native int getZARPImageHeight(String path);

    /** The number of frames (1 for a still picture), or -1 when the file cannot be read. */
    public static native int getNumberOfFrames(String path);

    /** The loop count stored with an animation, or -1 (also for still pictures). */
    public static native int getNumberOfLoops(String path);

    /** The stored time of a frame of an animation, or -1 (also for still pictures and indexes out of range). */
    public static native long getZARPImageFrameTime(String path, int index);

    /**
     * Decodes frame {@code index} into {@code pixels}, row after row from the top: the first
     * min(pixels.length, width * height) ARGB values. With a null array the frame is decoded but not
     * copied. Returns 0 on success, -1 on failure (missing file, index out of range, frame not decodable).
     */
    public static native int getZARPImageFrame(String path, int[] pixels, int index);

    private static final byte[] MAGIC = "ZRPM0001".getBytes(StandardCharsets.US_ASCII);
    private static final int HEADER_SIZE = 16;

    /**
     * The picture size from the container's header (magic, then width and height as big-endian 32-bit
     * words), read here rather than through {@link #getZARPImageWidth}, which prints the path. Null
     * when the file cannot be read, is not a container, or holds nothing past its header.
     */
    private static int[] headerSize(String path) {
        if (path == null) {
            return null;
        }
        try (InputStream in = Files.newInputStream(Path.of(path))) {
            final byte[] header = in.readNBytes(HEADER_SIZE + 1);
            if (header.length <= HEADER_SIZE || !Arrays.equals(header, 0, MAGIC.length, MAGIC, 0, MAGIC.length)) {
                return null;
            }
            return new int[] {bigEndianInt(header, 8), bigEndianInt(header, 12)};
        } catch (IOException | InvalidPathException | SecurityException e) {
            return null;
        }
    }

    private static int bigEndianInt(byte[] bytes, int offset) {
        return (bytes[offset] & 0xFF) << 24 | (bytes[offset + 1] & 0xFF) << 16 | (bytes[offset + 2] & 0xFF) << 8
                | (bytes[offset + 3] & 0xFF);
    }

    /**
     * Frame {@code index} as a new {@link BufferedImage#TYPE_INT_ARGB} image, or null when the file is
     * not a readable container, its size is empty or too large for one int array, or the frame does
     * not decode. Prints nothing: the size comes from the container's header.
     */
    public static BufferedImage getFrameImage(String path, int index) {
        final int[] size = headerSize(path);
        if (size == null) {
            return null;
        }
        final int width = size[0];
        final int height = size[1];
        if (width <= 0 || height <= 0 || (long) width * height > Integer.MAX_VALUE - 8) {
            return null;
        }
        final BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
        final int[] pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        return getZARPImageFrame(path, pixels, index) == 0 ? image : null;
    }

    /**
     * The time of every frame as stored in the container's animation table, one entry per frame;
     * -1 for a frame without a stored time (a still picture has one such frame). Null when the file
     * cannot be read, or when its frame count is negative or larger than its animation table could
     * hold (8 bytes a frame).
     */
    public static long[] getFrameTimes(String path) {
        final int frames = getNumberOfFrames(path);
        if (frames < 0 || frames > new java.io.File(path).length() / 8 + 1) {
            return null;
        }
        final long[] times = new long[frames];
        for (int i = 0; i < frames; ++i) {
            times[i] = getZARPImageFrameTime(path, i);
        }
        return times;
    }
}
