package com.tessam.tools.media.utils.zarp;

import java.awt.Component;
import java.awt.Graphics;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.util.Map;
import java.util.WeakHashMap;
import javax.swing.Icon;
import javax.swing.Timer;

/**
 * A container file's picture as a Swing {@link Icon}. An animation plays on a Swing timer: each
 * frame stays for its stored frame time in milliseconds, and the animation runs through its frames
 * as often as its stored loop count says (forever for a count of 0 or less), then keeps its last
 * frame. Every component that painted the icon is repainted where it painted it when the frame
 * changes.
 *
 * <p>The frames are decoded once, when the icon is made. The animation starts when the icon is first
 * painted and pauses while no component that painted it is showing. Use it on the event dispatch
 * thread, as any Swing icon.
 */
public final class ZARPIcon implements Icon {
    /** How long a frame stays when the container stores no usable time for it. */
    static final int DEFAULT_FRAME_MILLIS = 100;

    private final BufferedImage[] frames;
    private final int[] frameMillis;
    private final int loops;
    private final Timer timer;
    /** Where each component painted the icon last, in its own coordinates. */
    private final Map<Component, Rectangle> painted = new WeakHashMap<>();
    private int current;
    private int passesDone;

    /**
     * Reads and decodes every frame of the container at path.
     *
     * @throws IllegalArgumentException when the file is not a readable container or a frame does not
     *     decode
     */
    public ZARPIcon(String path) {
        int count = ZARPImage.getNumberOfFrames(path);
        long[] times = ZARPImage.getFrameTimes(path);
        if (count < 1 || times == null || times.length != count) {
            throw new IllegalArgumentException("not a readable container: " + path);
        }
        frames = new BufferedImage[count];
        frameMillis = new int[count];
        for (int i = 0; i < count; i++) {
            frames[i] = ZARPImage.getFrameImage(path, i);
            if (frames[i] == null) {
                throw new IllegalArgumentException("frame " + i + " of " + path + " does not decode");
            }
            frameMillis[i] = times[i] > 0 && times[i] <= Integer.MAX_VALUE ? (int) times[i] : DEFAULT_FRAME_MILLIS;
        }
        loops = ZARPImage.getNumberOfLoops(path);
        timer = new Timer(frameMillis[0], event -> nextFrame());
        timer.setRepeats(false);
    }

    @Override
    public int getIconWidth() {
        return frames[0].getWidth();
    }

    @Override
    public int getIconHeight() {
        return frames[0].getHeight();
    }

    public int getFrameCount() {
        return frames.length;
    }

    /** The frame shown now, from 0. */
    public int getCurrentFrame() {
        return current;
    }

    /** The frame shown now; the icon keeps it unchanged. */
    public BufferedImage getCurrentImage() {
        return frames[current];
    }

    @Override
    public void paintIcon(Component component, Graphics graphics, int x, int y) {
        graphics.drawImage(frames[current], x, y, null);
        if (component != null) {
            painted.put(component, new Rectangle(x, y, getIconWidth(), getIconHeight()));
        }
        if (!timer.isRunning() && !finished()) {
            timer.setInitialDelay(frameMillis[current]);
            timer.start();
        }
    }

    private boolean finished() {
        return frames.length < 2 || loops > 0 && passesDone >= loops;
    }

    private void nextFrame() {
        painted.keySet().removeIf(component -> !component.isShowing());
        if (painted.isEmpty()) {
            return;  // nobody shows the icon: the next paint starts the timer again
        }
        if (current == frames.length - 1) {
            passesDone++;
            if (finished()) {
                return;  // the last pass keeps the last frame
            }
        }
        current = (current + 1) % frames.length;
        painted.forEach((component, area) -> component.repaint(area.x, area.y, area.width, area.height));
        timer.setInitialDelay(frameMillis[current]);
        timer.start();
    }
}
