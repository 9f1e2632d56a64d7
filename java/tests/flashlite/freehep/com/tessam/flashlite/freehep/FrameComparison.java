package com.tessam.flashlite.freehep;

import java.awt.image.BufferedImage;

/**
 * How closely a played frame matches a reference picture. A pixel matches when each of its four
 * channels is within the tolerance of the reference. Edges may differ between two anti-aliasing
 * rasterisers, so the frame is also judged on its inner ink: pixels the reference does not leave
 * white and whose eight neighbours are all within the tolerance of them (flat fills, gradients,
 * bitmap interiors). A player that draws nothing, or draws the wrong colours, scores low there
 * however sparse the scene is.
 */
public record FrameComparison(int pixels, int matching, int innerInk, int innerInkMatching, double meanChannelError) {

    public static FrameComparison of(BufferedImage reference, BufferedImage played, int tolerance) {
        int width = reference.getWidth();
        int height = reference.getHeight();
        if (played.getWidth() != width || played.getHeight() != height) {
            throw new IllegalArgumentException("frame sizes differ");
        }
        int[] expected = reference.getRGB(0, 0, width, height, null, 0, width);
        int[] actual = played.getRGB(0, 0, width, height, null, 0, width);
        int matching = 0;
        int inner = 0;
        int innerMatching = 0;
        long errorSum = 0;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int at = y * width + x;
                errorSum += channelErrorSum(expected[at], actual[at]);
                boolean close = worstChannelError(expected[at], actual[at]) <= tolerance;
                if (close) matching++;
                if (expected[at] != 0xFFFFFFFF && isInner(expected, width, height, x, y, tolerance)) {
                    inner++;
                    if (close) innerMatching++;
                }
            }
        }
        int pixels = width * height;
        return new FrameComparison(pixels, matching, inner, innerMatching, errorSum / (4.0 * pixels));
    }

    private static boolean isInner(int[] picture, int width, int height, int x, int y, int tolerance) {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return false;
        int centre = picture[y * width + x];
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                if (worstChannelError(centre, picture[(y + dy) * width + x + dx]) > tolerance) return false;
            }
        }
        return true;
    }

    static int worstChannelError(int a, int b) {
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            worst = Math.max(worst, Math.abs((a >>> shift & 0xFF) - (b >>> shift & 0xFF)));
        }
        return worst;
    }

    private static int channelErrorSum(int a, int b) {
        int sum = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            sum += Math.abs((a >>> shift & 0xFF) - (b >>> shift & 0xFF));
        }
        return sum;
    }

    public double matchingShare() {
        return (double) matching / pixels;
    }

    /** 0 when the reference has no inner ink: such a scene proves nothing. */
    public double innerInkMatchingShare() {
        return innerInk == 0 ? 0.0 : (double) innerInkMatching / innerInk;
    }

    @Override
    public String toString() {
        return String.format("%.2f%% of %d pixels match, %.2f%% of %d inner ink pixels, mean channel error %.2f",
                100 * matchingShare(), pixels, 100 * innerInkMatchingShare(), innerInk, meanChannelError);
    }
}
