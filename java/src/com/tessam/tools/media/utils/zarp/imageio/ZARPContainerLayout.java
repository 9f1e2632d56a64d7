package com.tessam.tools.media.utils.zarp.imageio;

import java.util.ArrayList;
import java.util.List;

/**
 * Where things are in a ZARP container held in memory: the header's size, the frame chunks and the
 * animation table. Every read is bounds-checked; a chunk reaching past the end ends the walk.
 */
final class ZARPContainerLayout {
    static final byte[] MAGIC = {'Z', 'R', 'P', 'M', '0', '0', '0', '1'};
    static final int HEADER_SIZE = 16;
    // Raw bytes one block may hold, and the fewest bytes a block yielding pixels can take.
    private static final long BLOCK_LIMIT = 8192;
    private static final long MIN_BLOCK_BYTES = 13;

    final int width;
    final int height;
    private final byte[] data;
    private final int length;
    private final List<int[]> frameChunks = new ArrayList<>();  // {data offset, data length}
    private int animOffset = -1;
    private int animLength;

    private ZARPContainerLayout(byte[] data, int length) {
        this.data = data;
        this.length = length;
        this.width = (int) be32(HEADER_SIZE - 8);
        this.height = (int) be32(HEADER_SIZE - 4);
        int at = HEADER_SIZE;
        while (length - at >= 8) {
            long chunkLength = be32(at + 4);
            if (chunkLength > length - at - 8) {
                break;
            }
            int dataAt = at + 8;
            if (data[at] == 'B' && data[at + 1] == 'M' && data[at + 2] == 'P') {
                frameChunks.add(new int[] {dataAt, (int) chunkLength});
            } else if (animOffset < 0 && data[at] == 'A' && data[at + 1] == 'N' && data[at + 2] == 'I' && data[at + 3] == 'M') {
                animOffset = dataAt;
                animLength = (int) chunkLength;
            }
            long next = dataAt + ((chunkLength + 3) & ~3L);
            if (next >= length) {
                break;
            }
            at = (int) next;
        }
    }

    /** True when the first bytes are a container header. */
    static boolean hasMagic(byte[] head, int length) {
        if (length < MAGIC.length) {
            return false;
        }
        for (int i = 0; i < MAGIC.length; ++i) {
            if (head[i] != MAGIC[i]) {
                return false;
            }
        }
        return true;
    }

    /** The layout of the first length bytes, or null when they are not a container. */
    static ZARPContainerLayout parse(byte[] data, int length) {
        if (length < HEADER_SIZE || !hasMagic(data, length)) {
            return null;
        }
        return new ZARPContainerLayout(data, length);
    }

    /** Frames that can be read: those the animation table declares (1 without one), as far as the file holds them. */
    int frameCount() {
        long declared = animWord(0);
        if (declared < 0) {
            declared = 1;
        }
        return (int) Math.min(declared, frameChunks.size());
    }

    /** The loop count stored with an animation, or -1 without an animation table. */
    int loopCount() {
        long loops = animWord(1);
        return loops < 0 ? -1 : (int) loops;
    }

    /** The stored time of frame index, or -1 when the animation table holds none. */
    long frameTime(int index) {
        long declared = animWord(0);
        if (index < 0 || declared < 0 || index >= declared) {
            return -1;
        }
        return (int) animWord(3 + 2L * index);  // the stored word, sign-extended as the reader gives it
    }

    /** The four-letter pixel format tag of a frame, or "" when its stream header is cut short. */
    String pixelFormat(int index) {
        int[] chunk = frameChunks.get(index);
        if (chunk[1] < 12) {
            return "";
        }
        return new String(data, chunk[0], 4, java.nio.charset.StandardCharsets.ISO_8859_1);
    }

    /** "big" or "little" for the pixel values of a frame, or "" when its stream header is cut short. */
    String byteOrder(int index) {
        int[] chunk = frameChunks.get(index);
        if (chunk[1] < 12) {
            return "";
        }
        return data[chunk[0] + 7] == 'B' ? "big" : "little";
    }

    /**
     * Whether a frame of the header's size could be stored in the frame's chunk at all; keeps a
     * forged header from making the caller allocate gigabytes for a tiny file.
     */
    boolean frameFits(int index) {
        if (width <= 0 || height <= 0 || (long) width * height > Integer.MAX_VALUE - 8) {
            return false;
        }
        int[] chunk = frameChunks.get(index);
        long rowBytes = (long) width * ("ARGB".equals(pixelFormat(index)) ? 4 : 2);
        if (rowBytes > BLOCK_LIMIT) {
            return false;
        }
        long storable = (chunk[1] / MIN_BLOCK_BYTES + 1) * (BLOCK_LIMIT / rowBytes);
        return height <= storable;
    }

    private long animWord(long word) {
        if (animOffset < 0 || word >= animLength / 4) {
            return -1;
        }
        return be32(animOffset + (int) (4 * word));
    }

    private long be32(int at) {
        return ((data[at] & 0xFFL) << 24) | ((data[at + 1] & 0xFFL) << 16) | ((data[at + 2] & 0xFFL) << 8) | (data[at + 3] & 0xFFL);
    }
}
