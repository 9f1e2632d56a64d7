package com.tessam.tools.media.utils.zarp;

import static com.tessam.desktop.Screen.differingPixels;
import static com.tessam.desktop.Screen.onEdt;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tessam.desktop.Screen;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.ImageWriter;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.metadata.IIOMetadataNode;
import javax.imageio.stream.ImageOutputStream;
import javax.swing.JFrame;
import javax.swing.JLabel;
import org.junit.jupiter.api.Test;

/**
 * A ZARPIcon in a JLabel on a virtual screen: a two-frame container converted by zarpconv from a GIF
 * whose first frame is red for 4000 ms and second blue for 200 ms, with the converter's loop count 1.
 */
class ZARPIconScreenTest {
    private static final int RED = 0xD02020;
    private static final int BLUE = 0x2030D0;

    /** An animated GIF of solid frames; each delay in hundredths of a second, as GIF stores it. */
    private static void writeGif(File file, int[] colours, int[] delays) throws Exception {
        ImageWriter writer = ImageIO.getImageWritersByFormatName("gif").next();
        try (ImageOutputStream out = ImageIO.createImageOutputStream(file)) {
            writer.setOutput(out);
            writer.prepareWriteSequence(null);
            for (int i = 0; i < colours.length; i++) {
                BufferedImage frame = new BufferedImage(40, 30, BufferedImage.TYPE_INT_RGB);
                Graphics2D g = frame.createGraphics();
                g.setColor(new Color(colours[i]));
                g.fillRect(0, 0, 40, 30);
                g.dispose();
                IIOMetadata metadata = writer.getDefaultImageMetadata(
                        ImageTypeSpecifier.createFromRenderedImage(frame), null);
                String format = metadata.getNativeMetadataFormatName();
                IIOMetadataNode root = (IIOMetadataNode) metadata.getAsTree(format);
                IIOMetadataNode control = new IIOMetadataNode("GraphicControlExtension");
                control.setAttribute("disposalMethod", "none");
                control.setAttribute("userInputFlag", "FALSE");
                control.setAttribute("transparentColorFlag", "FALSE");
                control.setAttribute("delayTime", Integer.toString(delays[i]));
                control.setAttribute("transparentColorIndex", "0");
                root.appendChild(control);
                metadata.setFromTree(format, root);
                writer.writeToSequence(new IIOImage(frame, null, metadata), null);
            }
            writer.endWriteSequence();
        } finally {
            writer.dispose();
        }
    }

    private static String convertedContainer() throws Exception {
        Path work = Files.createDirectories(Path.of(System.getProperty("zarp.work")));
        File gif = work.resolve("two-frames.gif").toFile();
        // The converter stores twice the delay, at least 100: 2000 gives 4000 ms, 100 gives 200 ms.
        writeGif(gif, new int[] {RED, BLUE}, new int[] {2000, 100});
        String container = work.resolve("two-frames.zrp").toString();
        Process converter = new ProcessBuilder(System.getProperty("zarp.zarpconv"), "-i", gif.getPath(), "-o", container)
                .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        assertEquals(0, converter.waitFor(), "zarpconv converts the GIF");
        return container;
    }

    @Test
    void aLabelShowsFrameZeroThenFrameOneAfterItsFrameTime() throws Exception {
        String container = convertedContainer();
        assertArrayEquals(new long[] {4000, 200}, ZARPImage.getFrameTimes(container));
        BufferedImage first = ZARPImage.getFrameImage(container, 0);
        BufferedImage second = ZARPImage.getFrameImage(container, 1);
        assertTrue(differingPixels(first, second) == 40 * 30, "the two frames differ everywhere");
        ZARPIcon icon = new ZARPIcon(container);
        assertEquals(2, icon.getFrameCount());
        assertEquals(0, differingPixels(first, icon.getCurrentImage()));

        Screen screen = new Screen();
        JLabel label = onEdt(() -> new JLabel(icon));
        JFrame window = onEdt(() -> new JFrame("ZARPIcon"));
        try {
            long shownAt = System.nanoTime();
            onEdt(() -> {
                window.add(label);
                window.pack();
                window.setLocation(60, 60);
                window.setVisible(true);
            });
            // The animation starts with the first paint, after the window shows: frame 0 is seen,
            // and frame 1 not before 4000 ms from the window's showing.
            screen.waitUntil("frame 0 shows", () -> Screen.placedAt(window, 60, 60) && shows(screen, label, first));
            // Nothing but the icon's own timer repaints the label.
            screen.waitUntil("frame 1 shows", () -> Screen.placedAt(window, 60, 60) && shows(screen, label, second));
            long secondSeen = millisSince(shownAt);
            assertTrue(secondSeen >= 3980, "frame 1 shows only after frame 0's 4000 ms (after " + secondSeen + " ms)");
            assertEquals(1, onEdt(icon::getCurrentFrame));

            // Loop count 1: one pass, and the last frame stays well past its 200 ms.
            screen.robot().delay(800);
            assertTrue(shows(screen, label, second), "the last frame stays after the one pass");
            assertEquals(1, onEdt(icon::getCurrentFrame));
        } finally {
            onEdt(window::dispose);
        }
    }

    private static long millisSince(long start) {
        return (System.nanoTime() - start) / 1_000_000;
    }

    /** Whether the icon's area of the label shows the frame pixel for pixel. */
    private static boolean shows(Screen screen, JLabel label, BufferedImage frame) {
        BufferedImage shown = screen.capture(label);
        Rectangle area = onEdt(() -> {
            javax.swing.Icon icon = label.getIcon();
            int x = (label.getWidth() - icon.getIconWidth()) / 2;
            int y = (label.getHeight() - icon.getIconHeight()) / 2;
            return new Rectangle(x, y, icon.getIconWidth(), icon.getIconHeight());
        });
        return differingPixels(shown.getSubimage(area.x, area.y, area.width, area.height), frame) == 0;
    }
}
