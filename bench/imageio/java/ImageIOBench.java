import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;

/**
 * ImageIO.read of a converted picture through the ZARP plugin against ImageIO.read of the same
 * picture as PNG. Arguments: pairs of files, container then PNG. Prints the median and the fastest
 * time of each read and their ratios (on a shared machine the fastest is the steadier figure).
 */
public final class ImageIOBench {
    private static final int WARMUP = 30;
    private static final int RUNS = 101;

    /** {median, fastest} milliseconds of one read. */
    static double[] millis(File file) throws IOException {
        for (int i = 0; i < WARMUP; ++i) {
            read(file);
        }
        long[] times = new long[RUNS];
        for (int i = 0; i < RUNS; ++i) {
            long start = System.nanoTime();
            read(file);
            times[i] = System.nanoTime() - start;
        }
        java.util.Arrays.sort(times);
        return new double[] {times[RUNS / 2] / 1e6, times[0] / 1e6};
    }

    static BufferedImage read(File file) throws IOException {
        BufferedImage image = ImageIO.read(file);
        if (image == null) {
            throw new IOException("no reader for " + file);
        }
        return image;
    }

    public static void main(String[] args) throws IOException {
        ImageIO.setUseCache(false);
        for (int i = 0; i + 1 < args.length; i += 2) {
            File zarp = new File(args[i]);
            File png = new File(args[i + 1]);
            BufferedImage picture = read(zarp);
            double[] zarpMs = millis(zarp);
            double[] pngMs = millis(png);
            System.out.printf("%s (%d x %d, ZARP %d bytes, PNG %d bytes)%n", png.getName(), picture.getWidth(),
                    picture.getHeight(), zarp.length(), png.length());
            System.out.printf("  median: ZARP plugin %.3f ms, PNG %.3f ms: %.2fx%n", zarpMs[0], pngMs[0], pngMs[0] / zarpMs[0]);
            System.out.printf("  fastest: ZARP plugin %.3f ms, PNG %.3f ms: %.2fx%n", zarpMs[1], pngMs[1], pngMs[1] / zarpMs[1]);
        }
    }
}
