import com.tessam.flashlite.FlashBufferedImage;
import com.tessam.flashlite.freehep.FrameComparison;
import com.tessam.flashlite.freehep.FreeHepRecorder;
import com.tessam.flashlite.freehep.Java2DReference;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.Shape;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Path2D;
import java.awt.geom.Rectangle2D;
import java.awt.geom.RoundRectangle2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.util.Random;
import javax.imageio.ImageIO;

/**
 * Time per frame of a 640 x 480 stage holding about 500 shapes (solid and translucent fills,
 * strokes, a gradient, a bitmap): our player stepping a FreeHEP recording of the scene through
 * FlashBufferedImage, against Java2D drawing the same scene into a BufferedImage, in one run.
 */
public final class PlayerDrawBench {
    private static final int WIDTH = 640;
    private static final int HEIGHT = 480;
    private static final int SHAPES = 500;
    private static final int WARM_UP = 30;
    private static final int MEASURED = 200;
    private static final int MEMORY_KB = 65536;

    public static void main(String[] arguments) {
        int measured = arguments.length > 0 ? Integer.parseInt(arguments[0]) : MEASURED;  // frames timed
        Scene scene = new Scene(new Random(12));
        byte[] movie = FrameRepeater.repeat(FreeHepRecorder.record(WIDTH, HEIGHT, scene::draw), 1 + WARM_UP + measured);
        System.out.printf("scene: %d shapes on %d x %d, movie %d bytes, %d frames%n", SHAPES, WIDTH, HEIGHT,
                movie.length, 1 + WARM_UP + measured);

        BufferedImage target = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
        for (int i = 0; i < WARM_UP; i++) drawJava2D(scene, target);
        long start = System.nanoTime();
        for (int i = 0; i < measured; i++) drawJava2D(scene, target);
        double java2dMs = (System.nanoTime() - start) / 1e6 / measured;

        double playerMs;
        try (FlashBufferedImage player = new FlashBufferedImage(WIDTH, HEIGHT, MEMORY_KB)) {
            if (!player.setSWFBuffer(movie, "bench.swf")) throw new IllegalStateException("movie refused");
            player.step();
            FrameComparison comparison = FrameComparison.of(target, player.getImage(), 16);
            System.out.println("player's first frame against Java2D: " + comparison);
            keepPictures(target, player.getImage());
            for (int i = 1; i < WARM_UP; i++) player.step();
            start = System.nanoTime();
            for (int i = 0; i < measured; i++) player.step();  // each step also copies the frame out
            playerMs = (System.nanoTime() - start) / 1e6 / measured;
        }
        System.out.printf("Java2D: %.3f ms/frame%n", java2dMs);
        System.out.printf("player: %.3f ms/frame (step and getPixels)%n", playerMs);
        System.out.printf("player / Java2D time: %.2f (below 1: the player is faster)%n", playerMs / java2dMs);
    }

    /** With -Dbench.frames=DIR, both first frames as PNG, to look at where they differ. */
    private static void keepPictures(BufferedImage java2d, BufferedImage player) {
        String folder = System.getProperty("bench.frames");
        if (folder == null) return;
        try {
            ImageIO.write(java2d, "png", new File(folder, "bench-java2d.png"));
            ImageIO.write(player, "png", new File(folder, "bench-player.png"));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private static void drawJava2D(Scene scene, BufferedImage target) {
        Graphics2D graphics = target.createGraphics();
        try {
            Java2DReference.prepare(graphics, WIDTH, HEIGHT);
            scene.draw(graphics);
        } finally {
            graphics.dispose();
        }
    }

    /** A fixed random scene, the same for both sides. */
    private static final class Scene {
        private final Shape[] shapes = new Shape[SHAPES];
        private final Color[] colours = new Color[SHAPES];
        private final boolean[] stroked = new boolean[SHAPES];
        private final float[] widths = new float[SHAPES];
        private final BufferedImage bitmap = new BufferedImage(96, 96, BufferedImage.TYPE_INT_RGB);

        Scene(Random random) {
            for (int i = 0; i < SHAPES; i++) {
                double x = random.nextDouble() * WIDTH;
                double y = random.nextDouble() * HEIGHT;
                double w = 8 + random.nextDouble() * 60;
                double h = 8 + random.nextDouble() * 60;
                shapes[i] = switch (i % 5) {
                    case 0 -> new Rectangle2D.Double(x, y, w, h);
                    case 1 -> new Ellipse2D.Double(x, y, w, h);
                    case 2 -> new RoundRectangle2D.Double(x, y, w, h, 10, 10);
                    case 3 -> triangle(x, y, w, h);
                    default -> curve(x, y, w, h);
                };
                int alpha = random.nextInt(4) == 0 ? 96 + random.nextInt(128) : 255;
                colours[i] = new Color(random.nextInt(256), random.nextInt(256), random.nextInt(256), alpha);
                stroked[i] = random.nextInt(5) == 0;
                widths[i] = 1 + random.nextInt(5);
            }
            for (int y = 0; y < 96; y++) {
                for (int x = 0; x < 96; x++) bitmap.setRGB(x, y, (x * 8 & 0xFF) << 16 | (y * 8 & 0xFF) << 8 | 0x60);
            }
        }

        void draw(Graphics2D g) {
            g.setPaint(new GradientPaint(0, 0, new Color(0xF0F4FF), WIDTH, HEIGHT, new Color(0xC0D0E0)));
            g.fillRect(0, 0, WIDTH, HEIGHT);
            for (int i = 0; i < SHAPES; i++) {
                g.setColor(colours[i]);
                if (stroked[i]) {
                    g.setStroke(new BasicStroke(widths[i]));
                    g.draw(shapes[i]);
                } else {
                    g.fill(shapes[i]);
                }
                if (i == SHAPES / 2) g.drawImage(bitmap, 272, 192, null);
            }
        }

        private static Shape triangle(double x, double y, double w, double h) {
            Path2D.Double path = new Path2D.Double();
            path.moveTo(x, y + h);
            path.lineTo(x + w / 2, y);
            path.lineTo(x + w, y + h);
            path.closePath();
            return path;
        }

        /**
         * An arch of two quadratic curves that never cross, so no fill rule matters. (FreeHEP drops a
         * cubic whose first control point lies straight above or below its start.)
         */
        private static Shape curve(double x, double y, double w, double h) {
            Path2D.Double path = new Path2D.Double();
            path.moveTo(x, y + h);
            path.quadTo(x + w / 2, y - h * 0.6, x + w, y + h);
            path.quadTo(x + w / 2, y + h * 0.6, x, y + h);
            path.closePath();
            return path;
        }
    }
}
