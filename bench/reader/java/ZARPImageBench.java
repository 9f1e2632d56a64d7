package com.tessam.tools.media.utils.zarp;

import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import javax.imageio.ImageIO;

/**
 * Decoding one 1024x768 picture from a file in the VM: ZARPImage.getZARPImageFrame into an int
 * array (each ZARP format) against ImageIO.read of the same picture as PNG. Prints the median time
 * of each and the ratio to ImageIO.
 * Usage: ZARPImageBench <folder with picture.png and picture-{565,55X5,ARGB}.zrp> [rounds]
 */
public final class ZARPImageBench {
    interface Decode {
        void run() throws IOException;
    }

    static double medianMillis(Decode decode, int rounds) throws IOException {
        for (int i = 0; i < 15; ++i) {
            decode.run();  // warm-up: JIT and file cache
        }
        final double[] times = new double[rounds];
        for (int i = 0; i < rounds; ++i) {
            final long start = System.nanoTime();
            decode.run();
            times[i] = (System.nanoTime() - start) / 1e6;
        }
        java.util.Arrays.sort(times);
        return times[rounds / 2];
    }

    public static void main(String[] args) throws IOException {
        final File folder = new File(args[0]);
        final int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 40;
        final File png = new File(folder, "picture.png");
        // Frames wider than 256 pixels are reported row by row on the native standard output, which
        // the build target sends to /dev/null; the figures go to standard error.
        final PrintStream report = System.err;
        final double imageIo = medianMillis(() -> {
            if (ImageIO.read(png) == null) {
                throw new IOException("ImageIO cannot read " + png);
            }
        }, rounds);
        report.printf("ImageIO.read PNG            %8.2f ms%n", imageIo);
        for (String format : new String[] {"565", "55X5", "ARGB"}) {
            final String path = new File(folder, "picture-" + format + ".zrp").getPath();
            final int[] pixels = new int[1024 * 768];
            final double zarp = medianMillis(() -> {
                if (ZARPImage.getZARPImageFrame(path, pixels, 0) != 0) {
                    throw new IOException("cannot decode " + path);
                }
            }, rounds);
            report.printf("getZARPImageFrame %-5s    %8.2f ms  (%.2fx ImageIO)%n", format, zarp, imageIo / zarp);
        }
    }
}
