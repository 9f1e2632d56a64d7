import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.Path2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import javax.imageio.ImageIO;

/**
 * Java2D side of player_scene_bench: the clips of its scene drawn into a TYPE_INT_ARGB image,
 * anti-aliased, each frame after the same moves as the clips' onEnterFrame handlers. Started by
 * player_scene_bench, which writes the scene to a file so that both sides draw the same clips:
 * a first line "width height radius steps runs", then one line "x y vx vy rgb" per clip.
 *
 * Prints "java2d ms/frame: T", T the best of the timed runs, after untimed warm-up runs.
 * Usage: ScriptedSceneJava2D SCENE_FILE [LAST_FRAME_PNG]
 */
public final class ScriptedSceneJava2D {
    private static final int WARM_UP_RUNS = 2;  // lets the JIT compile the drawing loop first

    private final int width, height, radius, steps;
    private final int[][] start;  // x, y, vx, vy per clip
    private final Color[] fills;
    private final Path2D.Double circle;
    // lineStyle(1, 0x000000, 60): 60% is 153 of 255; the player's strokes have round caps and joins.
    private final Color lineColour = new Color(0, 0, 0, 153);
    private final BasicStroke line = new BasicStroke(1f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND);

    private ScriptedSceneJava2D(List<String> lines) {
        int[] head = numbers(lines.get(0));
        width = head[0];
        height = head[1];
        radius = head[2];
        steps = head[3];
        List<String> clips = lines.subList(1, lines.size()).stream().filter(l -> !l.isBlank()).toList();
        start = new int[clips.size()][];
        fills = new Color[clips.size()];
        for (int i = 0; i < clips.size(); i++) {
            int[] c = numbers(clips.get(i));
            start[i] = new int[] {c[0], c[1], c[2], c[3]};
            fills[i] = new Color(c[4] >> 16 & 0xFF, c[4] >> 8 & 0xFF, c[4] & 0xFF, 230);  // beginFill's 90%
        }
        circle = circle(radius);
    }

    public static void main(String[] arguments) throws IOException {
        if (arguments.length < 1 || arguments.length > 2) {
            System.err.println("usage: ScriptedSceneJava2D SCENE_FILE [LAST_FRAME_PNG]");
            System.exit(2);
        }
        List<String> lines = Files.readAllLines(Path.of(arguments[0]));
        int runs = numbers(lines.get(0))[4];
        ScriptedSceneJava2D scene = new ScriptedSceneJava2D(lines);
        BufferedImage target = new BufferedImage(scene.width, scene.height, BufferedImage.TYPE_INT_ARGB);
        for (int i = 0; i < WARM_UP_RUNS; i++) scene.play(target);
        double best = Double.MAX_VALUE;
        for (int i = 0; i < runs; i++) best = Math.min(best, scene.play(target));
        if (arguments.length == 2) ImageIO.write(target, "png", new File(arguments[1]));
        System.out.printf("java2d ms/frame: %.4f%n", best);
    }

    /** Every step from the starting positions: move all clips, draw the frame. Returns ms per frame. */
    private double play(BufferedImage target) {
        int[][] clips = new int[start.length][];
        for (int i = 0; i < start.length; i++) clips[i] = start[i].clone();
        long began = System.nanoTime();
        for (int step = 0; step < steps; step++) {
            for (int[] c : clips) {
                c[2] = move(c, 0, c[2], width);
                c[3] = move(c, 1, c[3], height);
            }
            draw(target, clips);
        }
        return (System.nanoTime() - began) / 1e6 / steps;
    }

    /** The handler's move on one axis: step, then turn back once past an edge. Returns the speed. */
    private int move(int[] c, int axis, int speed, int size) {
        c[axis] += speed;
        return c[axis] < radius || c[axis] > size - radius ? -speed : speed;
    }

    private void draw(BufferedImage target, int[][] clips) {
        Graphics2D g = target.createGraphics();
        try {
            g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
            g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_PURE);
            g.setRenderingHint(RenderingHints.KEY_RENDERING, RenderingHints.VALUE_RENDER_QUALITY);
            g.setColor(Color.WHITE);  // the stage's background
            g.fillRect(0, 0, width, height);
            g.setStroke(line);
            for (int i = 0; i < clips.length; i++) {
                int x = clips[i][0], y = clips[i][1];
                g.translate(x, y);
                g.setColor(fills[i]);
                g.fill(circle);
                g.setColor(lineColour);
                g.draw(circle);
                g.translate(-x, -y);
            }
        } finally {
            g.dispose();
        }
    }

    /**
     * The same outline the clips draw: a move to the right end and eight quadratic curves, each
     * control point where the tangents at its segment's ends meet. Left open, as the clips leave it.
     */
    private static Path2D.Double circle(double r) {
        double step = Math.PI / 4, out = 1 / Math.cos(step / 2);
        Path2D.Double path = new Path2D.Double();
        path.moveTo(r, 0);
        for (int i = 0; i < 8; i++) {
            double mid = step * (i + 0.5), end = step * (i + 1);
            path.quadTo(r * out * Math.cos(mid), r * out * Math.sin(mid), r * Math.cos(end), r * Math.sin(end));
        }
        return path;
    }

    private static int[] numbers(String line) {
        String[] words = line.trim().split("\\s+");
        int[] values = new int[words.length];
        for (int i = 0; i < words.length; i++) values[i] = Integer.parseInt(words[i]);
        return values;
    }
}
