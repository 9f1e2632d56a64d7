package com.tessam.tools.media.utils.zarp;

import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import javax.imageio.ImageIO;

/**
 * Decoding a 1024x768 and a 4096x2304 picture from a file in the VM: ZARPImage.getZARPImageFrame
 * into an int array (each ZARP format) against ImageIO.read of the same picture as PNG. Prints the
 * median thread CPU time of each, pixels per second and the ratio to ImageIO.
 * Usage: ZARPImageBench <folder with picture.png, picture-{565,55X5,ARGB}.zrp, large.png and
 * large-{565,55X5}.zrp> [rounds]
 */
public final class ZARPImageBench {
    interface Decode {
        void run() throws IOException;
    }

    // CPU time of the decoding thread: the benchmark machines are shared, and wall time there
    // mostly measures the other users.
    static final ThreadMXBean threads = ManagementFactory.getThreadMXBean();

    static double medianMillis(Decode decode, int rounds) throws IOException {
        for (int i = 0; i < 15; ++i) {
            decode.run();  // warm-up: JIT and file cache
        }
        final double[] times = new double[rounds];
        for (int i = 0; i < rounds; ++i) {
            final long start = threads.getCurrentThreadCpuTime();
            decode.run();
            times[i] = (threads.getCurrentThreadCpuTime() - start) / 1e6;
        }
        java.util.Arrays.sort(times);
        return times[rounds / 2];
    }

    // Times ImageIO on <name>.png and getZARPImageFrame on <name>-<format>.zrp for each format.
    static void compare(File folder, String name, int width, int height, String[] formats, int rounds,
                        PrintStream report) throws IOException {
        final File png = new File(folder, name + ".png");
        final double imageIo = medianMillis(() -> {
            if (ImageIO.read(png) == null) {
                throw new IOException("ImageIO cannot read " + png);
            }
        }, rounds);
        final double megapixels = width * (double) height / 1e6;
        report.printf("%dx%d ImageIO.read PNG            %8.2f ms  %7.1f Mpx/s%n", width, height, imageIo,
                      megapixels / imageIo * 1e3);
        for (String format : formats) {
            final String path = new File(folder, name + "-" + format + ".zrp").getPath();
            final int[] pixels = new int[width * height];
            final double zarp = medianMillis(() -> {
                if (ZARPImage.getZARPImageFrame(path, pixels, 0) != 0) {
                    throw new IOException("cannot decode " + path);
                }
            }, rounds);
            report.printf("%dx%d getZARPImageFrame %-5s    %8.2f ms  %7.1f Mpx/s  (%.2fx ImageIO)%n", width, height,
                          format, zarp, megapixels / zarp * 1e3, imageIo / zarp);
        }
    }

    public static void main(String[] args) throws IOException {
        final File folder = new File(args[0]);
        final int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 40;
        // Frames wider than 256 pixels are reported row by row on the native standard output, which
        // the build target sends to /dev/null; the figures go to standard error.
        final PrintStream report = System.err;
        compare(folder, "picture", 1024, 768, new String[] {"565", "55X5", "ARGB"}, rounds, report);
        compare(folder, "large", 4096, 2304, new String[] {"565", "55X5"}, Math.max(5, rounds / 4), report);
    }
}
