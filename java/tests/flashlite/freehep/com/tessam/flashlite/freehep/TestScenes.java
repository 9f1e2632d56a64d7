package com.tessam.flashlite.freehep;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.Polygon;
import java.awt.font.FontRenderContext;
import java.awt.geom.AffineTransform;
import java.awt.geom.Area;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Line2D;
import java.awt.geom.Path2D;
import java.awt.geom.Rectangle2D;
import java.awt.geom.RoundRectangle2D;
import java.awt.image.BufferedImage;
import java.util.List;
import java.util.function.Consumer;

/** Java2D scenes on a 160 x 120 stage, each exercising one kind of drawing. */
public final class TestScenes {
    public static final int WIDTH = 160;
    public static final int HEIGHT = 120;

    /** What is recorded into the movie, and what Java2D draws as the reference (mostly the same). */
    public record Scene(String name, Consumer<Graphics2D> drawing, Consumer<Graphics2D> reference) {
        Scene(String name, Consumer<Graphics2D> drawing) {
            this(name, drawing, drawing);
        }

        @Override
        public String toString() {
            return name;
        }
    }

    private TestScenes() {}

    public static List<Scene> all() {
        return List.of(
                new Scene("rectangles", TestScenes::rectangles),
                new Scene("ellipses", TestScenes::ellipses),
                new Scene("polygons", TestScenes::polygons),
                new Scene("curves", TestScenes::curves),
                new Scene("holes", TestScenes::holes),
                new Scene("strokes", TestScenes::strokes),
                new Scene("translucent overlap", TestScenes::translucentOverlap),
                new Scene("rotated shapes", TestScenes::rotatedShapes),
                new Scene("gradients", TestScenes::gradients),
                new Scene("bitmaps", TestScenes::bitmaps),
                new Scene("outline text", TestScenes::outlineText, TestScenes::outlineTextReference));
    }

    static void rectangles(Graphics2D g) {
        g.setColor(new Color(0xCC3322));
        g.fillRect(8, 8, 60, 40);
        g.setColor(new Color(0x2266AA));
        g.fill(new Rectangle2D.Double(40.5, 30.25, 70.5, 50.75));
        g.setColor(new Color(0x33AA44));
        g.fill(new RoundRectangle2D.Double(90, 60, 62, 52, 16, 16));
        g.setColor(Color.BLACK);
        g.fillRect(12, 90, 50, 4);
    }

    static void ellipses(Graphics2D g) {
        g.setColor(new Color(0xE0A000));
        g.fill(new Ellipse2D.Double(10, 10, 90, 60));
        g.setColor(new Color(0x7030A0));
        g.fill(new Ellipse2D.Double(70.5, 40.5, 80, 70));
        g.setColor(new Color(0x008080));
        g.fill(new Ellipse2D.Double(15, 75, 30, 30));
    }

    static void polygons(Graphics2D g) {
        g.setColor(new Color(0x3050C0));
        g.fillPolygon(new int[] {10, 70, 40}, new int[] {100, 100, 20}, 3);
        // A pentagram as a Polygon fills by even-odd: its centre stays empty. (FreeHEP records every
        // path without the non-zero flag, so only even-odd self-intersections can be recorded.)
        Polygon star = new Polygon();
        for (int i = 0; i < 5; i++) {
            double angle = -Math.PI / 2 + i * 4 * Math.PI / 5;
            star.addPoint((int) Math.round(110 + 40 * Math.cos(angle)), (int) Math.round(50 + 40 * Math.sin(angle)));
        }
        g.setColor(new Color(0xC02040));
        g.fillPolygon(star);
        // A concave arrow at fractional corners.
        Path2D.Double arrow = new Path2D.Double();
        arrow.moveTo(40.5, 80.25);
        arrow.lineTo(75.5, 80.25);
        arrow.lineTo(75.5, 68.5);
        arrow.lineTo(100.75, 92);
        arrow.lineTo(75.5, 115.5);
        arrow.lineTo(75.5, 103.75);
        arrow.lineTo(40.5, 103.75);
        arrow.closePath();
        g.setColor(new Color(0x209040));
        g.fill(arrow);
    }

    static void curves(Graphics2D g) {
        Path2D.Double blob = new Path2D.Double();
        blob.moveTo(20, 60);
        blob.curveTo(20, 0, 100, 0, 90, 50);
        blob.quadTo(80, 110, 40, 100);
        blob.curveTo(10, 95, 30, 80, 20, 60);
        blob.closePath();
        g.setColor(new Color(0x4080E0));
        g.fill(blob);
        Path2D.Double wave = new Path2D.Double();
        wave.moveTo(95, 110);
        wave.quadTo(110, 20, 125, 70);
        wave.quadTo(140, 110, 155, 15);
        wave.lineTo(155, 110);
        wave.closePath();
        g.setColor(new Color(0xE06020));
        g.fill(wave);
    }

    static void holes(Graphics2D g) {
        Area frame = new Area(new Rectangle2D.Double(10, 10, 70, 100));
        frame.subtract(new Area(new Ellipse2D.Double(25, 25, 40, 40)));
        frame.subtract(new Area(new Rectangle2D.Double(25, 75, 40, 20)));
        g.setColor(new Color(0x603090));
        g.fill(frame);
        Path2D.Double ring = new Path2D.Double(Path2D.WIND_EVEN_ODD);
        ring.append(new Ellipse2D.Double(88, 28, 64, 64), false);
        ring.append(new Ellipse2D.Double(104, 44, 32, 32), false);
        g.setColor(new Color(0xD08000));
        g.fill(ring);
    }

    static void strokes(Graphics2D g) {
        g.setColor(new Color(0x202080));
        g.setStroke(new BasicStroke(1));
        g.draw(new Line2D.Double(5, 5, 155, 20));
        g.setStroke(new BasicStroke(10, BasicStroke.CAP_BUTT, BasicStroke.JOIN_MITER));
        g.draw(polyline(15, 35, 45, 65, 75, 35));
        g.setColor(new Color(0x802020));
        g.setStroke(new BasicStroke(10, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        g.draw(polyline(90, 35, 115, 65, 140, 35));
        g.setColor(new Color(0x208020));
        g.setStroke(new BasicStroke(10, BasicStroke.CAP_SQUARE, BasicStroke.JOIN_BEVEL));
        g.draw(polyline(20, 85, 50, 110, 80, 85));
        g.setColor(new Color(0x206080));
        g.setStroke(new BasicStroke(4));
        g.draw(new Ellipse2D.Double(95, 78, 55, 35));
    }

    private static Path2D polyline(double... points) {
        Path2D.Double path = new Path2D.Double();
        path.moveTo(points[0], points[1]);
        for (int i = 2; i < points.length; i += 2) path.lineTo(points[i], points[i + 1]);
        return path;
    }

    static void translucentOverlap(Graphics2D g) {
        g.setColor(new Color(255, 0, 0, 128));
        g.fill(new Ellipse2D.Double(20, 10, 70, 70));
        g.setColor(new Color(0, 160, 0, 128));
        g.fill(new Ellipse2D.Double(60, 10, 70, 70));
        g.setColor(new Color(0, 0, 255, 96));
        g.fill(new Ellipse2D.Double(40, 45, 70, 70));
        g.setColor(new Color(40, 40, 40, 200));
        g.fillRect(5, 95, 150, 15);
    }

    static void rotatedShapes(Graphics2D g) {
        AffineTransform saved = g.getTransform();
        g.rotate(Math.toRadians(30), 50, 60);
        g.setColor(new Color(0x2070C0));
        g.fillRect(20, 40, 60, 40);
        g.setTransform(saved);
        g.rotate(Math.toRadians(-20), 115, 60);
        g.setColor(new Color(0xC07020));
        g.fill(new Ellipse2D.Double(85, 35, 60, 50));
        g.setTransform(saved);
        g.shear(0.4, 0);
        g.setColor(new Color(0x40A040));
        g.fillRect(10, 95, 60, 18);
        g.setTransform(saved);
    }

    static void gradients(Graphics2D g) {
        g.setPaint(new GradientPaint(10, 0, new Color(0xFF2000), 150, 0, new Color(0x0040FF)));
        g.fillRect(10, 8, 140, 45);
        g.setPaint(new GradientPaint(20, 60, new Color(0xFFFF00), 80, 115, new Color(0x008040)));
        g.fill(new Ellipse2D.Double(15, 60, 80, 55));
        g.setPaint(new GradientPaint(110, 60, new Color(0x800080), 110, 115, Color.WHITE));
        g.fillRect(105, 60, 45, 55);
    }

    static void bitmaps(Graphics2D g) {
        g.drawImage(checkerboard(), 8, 8, null);
        g.drawImage(translucentDisc(), 70, 20, null);
        // Scaled up: neighbouring pixels differ little, so smoothing or not hardly changes it.
        g.drawImage(smoothRamp(), 10, 70, 140, 42, null);
    }

    /** 48 x 48, 4-pixel cells in two colours, opaque. */
    static BufferedImage checkerboard() {
        BufferedImage image = new BufferedImage(48, 48, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < 48; y++) {
            for (int x = 0; x < 48; x++) image.setRGB(x, y, ((x / 4 + y / 4) & 1) == 0 ? 0xD02020 : 0x2040D0);
        }
        return image;
    }

    /** 40 x 40, a green disc whose alpha falls towards its rim. */
    static BufferedImage translucentDisc() {
        BufferedImage image = new BufferedImage(40, 40, BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < 40; y++) {
            for (int x = 0; x < 40; x++) {
                double distance = Math.hypot(x - 19.5, y - 19.5) / 20;
                int alpha = distance >= 1 ? 0 : (int) Math.round(255 * (1 - distance));
                image.setRGB(x, y, alpha << 24 | 0x20A040);
            }
        }
        return image;
    }

    /** 70 x 21, colour ramps in both directions. */
    static BufferedImage smoothRamp() {
        BufferedImage image = new BufferedImage(70, 21, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < 21; y++) {
            for (int x = 0; x < 70; x++) image.setRGB(x, y, (x * 255 / 69) << 16 | (y * 255 / 20) << 8 | 0x80);
        }
        return image;
    }

    private record Line(Font font, Color colour, String text, float x, float y) {}

    private static final List<Line> TEXT = List.of(
            new Line(new Font(Font.SANS_SERIF, Font.BOLD, 40), new Color(0x102060), "Zarp", 10, 48),
            new Line(new Font(Font.SERIF, Font.PLAIN, 30), new Color(0x802010), "Movie", 30, 100));

    /** Strings, which FreeHEP records as glyph outlines. */
    static void outlineText(Graphics2D g) {
        for (Line line : TEXT) {
            g.setColor(line.colour());
            g.setFont(line.font());
            g.drawString(line.text(), line.x(), line.y());
        }
    }

    /**
     * Java2D draws strings from cached glyph images, which it places up to a pixel away from where
     * the same glyphs' outlines lie; the reference fills those outlines, laid out with the context
     * FreeHEP lays them out with (anti-aliased, fractional metrics).
     */
    static void outlineTextReference(Graphics2D g) {
        FontRenderContext context = new FontRenderContext(new AffineTransform(), true, true);
        for (Line line : TEXT) {
            g.setColor(line.colour());
            g.fill(line.font().createGlyphVector(context, line.text()).getOutline(line.x(), line.y()));
        }
    }
}
