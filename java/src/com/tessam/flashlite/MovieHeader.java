package com.tessam.flashlite;

import java.util.Arrays;
import java.util.zip.DataFormatException;
import java.util.zip.Inflater;

/**
 * What a component needs from a movie's header before the player has it: the stage size in pixels
 * and the frame rate. Reads only the header's first bytes (inflating them for a compressed movie)
 * and trusts none of them.
 */
record MovieHeader(int stageWidth, int stageHeight, double framesPerSecond) {
    // The longest header part read: a RECT of four 31-bit fields (17 bytes) and the frame rate.
    private static final int FIELDS_BYTES = 17 + 2;

    /** Milliseconds from one frame to the next; the host's default for a movie that states no rate. */
    int frameIntervalMillis(int fallback) {
        if (!(framesPerSecond > 0)) {
            return fallback;
        }
        return (int) Math.max(1, Math.round(1000 / framesPerSecond));
    }

    /** The header of a movie, or null when the bytes are not a movie or end inside its header. */
    static MovieHeader read(byte[] movie) {
        if (movie == null || movie.length < 8 || movie[1] != 'W' || movie[2] != 'S'
                || movie[0] != 'F' && movie[0] != 'C') {
            return null;
        }
        byte[] fields = movie[0] == 'F' ? Arrays.copyOfRange(movie, 8, Math.min(movie.length, 8 + FIELDS_BYTES))
                                        : inflatedStart(movie);
        if (fields == null || fields.length < 1) {
            return null;
        }
        int bits = (fields[0] & 0xFF) >>> 3;
        int rectBytes = (5 + 4 * bits + 7) / 8;
        if (fields.length < rectBytes + 2) {
            return null;
        }
        int xMin = signedBits(fields, 5, bits);
        int xMax = signedBits(fields, 5 + bits, bits);
        int yMin = signedBits(fields, 5 + 2 * bits, bits);
        int yMax = signedBits(fields, 5 + 3 * bits, bits);
        int rate = (fields[rectBytes] & 0xFF) | fields[rectBytes + 1] << 8;
        long width = ((long) xMax - xMin) / 20;
        long height = ((long) yMax - yMin) / 20;
        return new MovieHeader((int) Math.max(0, width), (int) Math.max(0, height), rate / 256.0);
    }

    private static byte[] inflatedStart(byte[] movie) {
        Inflater inflater = new Inflater();
        try {
            inflater.setInput(movie, 8, movie.length - 8);
            byte[] out = new byte[FIELDS_BYTES];
            int filled = 0;
            while (filled < out.length && !inflater.finished() && !inflater.needsInput()) {
                int got = inflater.inflate(out, filled, out.length - filled);
                if (got == 0 && inflater.needsDictionary()) {
                    break;
                }
                filled += got;
            }
            return Arrays.copyOf(out, filled);
        } catch (DataFormatException broken) {
            return null;
        } finally {
            inflater.end();
        }
    }

    /** SB[count] starting at bit offset first, most significant bit first. */
    private static int signedBits(byte[] bytes, int first, int count) {
        if (count == 0) {
            return 0;
        }
        long value = 0;
        for (int i = 0; i < count; i++) {
            int bit = first + i;
            value = value << 1 | ((bytes[bit >>> 3] >>> (7 - (bit & 7))) & 1);
        }
        return (int) (value << (64 - count) >> (64 - count));
    }
}
