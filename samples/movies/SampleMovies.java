import com.tessam.flashlite.freehep.FreeHepRecorder;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Line2D;
import java.awt.geom.Path2D;
import java.awt.geom.Rectangle2D;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Writes the sample movies that the main job snaps into pictures: Java2D drawings recorded by
 * FreeHEP's SWF writer. Run by hand (target sample_movies) with the folder to write into.
 */
public final class SampleMovies {
    private static final int WIDTH = 320;
    private static final int HEIGHT = 240;

    public static void main(String[] arguments) throws IOException {
        Path folder = Path.of(arguments.length > 0 ? arguments[0] : ".");
        Files.write(folder.resolve("landscape.swf"), FreeHepRecorder.record(WIDTH, HEIGHT, SampleMovies::landscape));
        Files.write(folder.resolve("chart.swf"), FreeHepRecorder.record(WIDTH, HEIGHT, SampleMovies::chart));
    }

    /** Sky gradient, sun, curved hills, a house with a window and outline text. */
    static void landscape(Graphics2D g) {
        g.setPaint(new GradientPaint(0, 0, new Color(0x1E4F9C), 0, 170, new Color(0xBFE3FF)));
        g.fillRect(0, 0, WIDTH, HEIGHT);
        g.setColor(new Color(255, 220, 80, 200));
        g.fill(new Ellipse2D.Double(228, 24, 56, 56));
        Path2D.Double far = new Path2D.Double();
        far.moveTo(0, 170);
        far.curveTo(70, 110, 140, 120, 200, 160);
        far.curveTo(240, 130, 290, 120, 320, 150);
        far.lineTo(320, 240);
        far.lineTo(0, 240);
        far.closePath();
        g.setColor(new Color(0x4C8C4A));
        g.fill(far);
        Path2D.Double near = new Path2D.Double();
        near.moveTo(0, 205);
        near.quadTo(160, 150, 320, 200);
        near.lineTo(320, 240);
        near.lineTo(0, 240);
        near.closePath();
        g.setPaint(new GradientPaint(0, 170, new Color(0x6DBE45), 0, 240, new Color(0x2F6B2A)));
        g.fill(near);
        g.setColor(new Color(0xB5523B));
        g.fill(new Rectangle2D.Double(60, 150, 60, 42));
        Path2D.Double roof = new Path2D.Double();
        roof.moveTo(52, 152);
        roof.lineTo(90, 122);
        roof.lineTo(128, 152);
        roof.closePath();
        g.setColor(new Color(0x5A2E22));
        g.fill(roof);
        g.setColor(new Color(0xFFF2B0));
        g.fill(new Rectangle2D.Double(72, 160, 14, 12));
        g.setColor(Color.WHITE);
        g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 30));
        g.drawString("ZARP", 16, 44);
    }

    /** A bar chart with grid lines, a translucent trend band, a stroked curve and outline labels. */
    static void chart(Graphics2D g) {
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, WIDTH, HEIGHT);
        g.setColor(new Color(0xDDDDDD));
        g.setStroke(new BasicStroke(1));
        for (int y = 40; y <= 200; y += 40) g.draw(new Line2D.Double(40, y, 300, y));
        int[] values = {60, 110, 85, 140, 150, 120, 170};
        Color[] colours = {new Color(0x4E79A7), new Color(0xF28E2B), new Color(0xE15759), new Color(0x76B7B2),
                           new Color(0x59A14F), new Color(0xEDC948), new Color(0xB07AA1)};
        for (int i = 0; i < values.length; i++) {
            g.setColor(colours[i]);
            g.fill(new Rectangle2D.Double(50 + i * 36, 200 - values[i], 26, values[i]));
        }
        g.setColor(new Color(80, 80, 200, 60));
        Path2D.Double band = new Path2D.Double();
        band.moveTo(50, 150);
        band.curveTo(130, 120, 200, 60, 300, 30);
        band.lineTo(300, 70);
        band.curveTo(200, 100, 130, 160, 50, 190);
        band.closePath();
        g.fill(band);
        g.setColor(new Color(0x333333));
        g.setStroke(new BasicStroke(3, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        Path2D.Double trend = new Path2D.Double();
        trend.moveTo(50, 170);
        trend.curveTo(130, 140, 200, 80, 300, 50);
        g.draw(trend);
        g.setStroke(new BasicStroke(2));
        g.draw(new Line2D.Double(40, 200, 300, 200));
        g.draw(new Line2D.Double(40, 20, 40, 200));
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 14));
        for (int i = 0; i < values.length; i++) g.drawString(Integer.toString(i + 1), 58 + i * 36, 218);
        g.setFont(new Font(Font.SERIF, Font.BOLD, 18));
        g.drawString("Frames per week", 90, 24);
    }
}
