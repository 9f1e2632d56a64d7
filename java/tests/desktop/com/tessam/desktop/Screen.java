package com.tessam.desktop;

import static org.junit.jupiter.api.Assertions.fail;

import java.awt.AWTException;
import java.awt.Component;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.Window;
import java.awt.image.BufferedImage;
import java.lang.reflect.InvocationTargetException;
import java.util.concurrent.Callable;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.BooleanSupplier;
import javax.swing.SwingUtilities;

/** The real screen of the desktop tests: work on the event thread, screenshots and waiting for them. */
public final class Screen {
    private static final long TIMEOUT_MILLIS = 30_000;  // generous: the sanitizer build runs beside other tests

    private final Robot robot;

    public Screen() throws AWTException {
        robot = new Robot();
        robot.setAutoDelay(20);
    }

    public Robot robot() {
        return robot;
    }

    /** Runs the call on the event dispatch thread and returns what it returned. */
    public static <T> T onEdt(Callable<T> call) {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Exception> failure = new AtomicReference<>();
        try {
            SwingUtilities.invokeAndWait(() -> {
                try {
                    result.set(call.call());
                } catch (Exception e) {
                    failure.set(e);
                }
            });
        } catch (InterruptedException | InvocationTargetException e) {
            throw new AssertionError("the event thread failed", e);
        }
        if (failure.get() != null) {
            throw new AssertionError("the event thread failed", failure.get());
        }
        return result.get();
    }

    public static void onEdt(Runnable action) {
        onEdt(() -> {
            action.run();
            return null;
        });
    }

    /**
     * The component as the screen shows it now. Robot.waitForIdle is of no use here: a playing movie
     * keeps the event queue busy, and it waits for an idle queue until it times out.
     */
    public BufferedImage capture(Component component) {
        Toolkit.getDefaultToolkit().sync();
        Rectangle area = onEdt(() -> new Rectangle(component.getLocationOnScreen(), component.getSize()));
        return robot.createScreenCapture(area);
    }

    /**
     * Whether the window is showing where it was put; if it shows elsewhere, it is put there again.
     * Without a window manager the toolkit may take a stray configure event for the window's place
     * and report (0, 0) while the window stays where it was; placing it again sets that right.
     * Meant for a wait's condition.
     */
    public static boolean placedAt(Window window, int x, int y) {
        return onEdt(() -> {
            if (!window.isShowing()) {
                return false;
            }
            if (window.getLocationOnScreen().equals(new Point(x, y))) {
                return true;
            }
            window.setLocation(x, y);
            return false;
        });
    }

    /** The screen position of a point of the component. */
    public Point onScreen(Component component, int x, int y) {
        return onEdt(() -> {
            Point origin = component.getLocationOnScreen();
            return new Point(origin.x + x, origin.y + y);
        });
    }

    /** Waits until the condition holds (checked on the calling thread); fails after the timeout. */
    public void waitUntil(String what, BooleanSupplier condition) {
        long deadline = System.nanoTime() + TIMEOUT_MILLIS * 1_000_000;
        while (true) {
            if (condition.getAsBoolean()) {
                return;
            }
            if (System.nanoTime() > deadline) {
                fail("timed out waiting until " + what);
            }
            robot.delay(20);
        }
    }

    /** The ARGB pixels of an image, row after row. */
    public static int[] pixels(BufferedImage image) {
        return image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
    }

    /** Pixels where two equally sized images differ; -1 when their sizes differ. */
    public static int differingPixels(BufferedImage a, BufferedImage b) {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
            return -1;
        }
        int[] pa = pixels(a);
        int[] pb = pixels(b);
        int count = 0;
        for (int i = 0; i < pa.length; i++) {
            if (pa[i] != pb[i]) {
                count++;
            }
        }
        return count;
    }

    /** A copy that no later drawing changes. */
    public static BufferedImage copy(BufferedImage image) {
        BufferedImage copy = new BufferedImage(image.getWidth(), image.getHeight(), BufferedImage.TYPE_INT_ARGB);
        copy.setRGB(0, 0, image.getWidth(), image.getHeight(), pixels(image), 0, image.getWidth());
        return copy;
    }
}
