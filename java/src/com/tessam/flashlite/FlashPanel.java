package com.tessam.flashlite;

import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.GraphicsConfiguration;
import java.awt.Window;
import java.awt.event.HierarchyEvent;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.lang.ref.Cleaner;
import java.lang.ref.WeakReference;
import javax.swing.JComponent;
import javax.swing.SwingUtilities;
import javax.swing.Timer;

/**
 * A Swing component that plays a movie through {@link FlashBufferedImage}.
 *
 * <p>Its preferred size is the movie's stage. The movie is drawn at the component's size in device
 * pixels: the frame buffer follows every resize, so the picture stays sharp rather than being a
 * scaled bitmap. {@link #play()} steps the movie on a Swing timer at the movie's frame interval.
 * While the component has the keyboard focus (a click gives it), pointer moves, presses, releases
 * and wheel turns and keys with their characters reach the movie's buttons and listeners.
 *
 * <p>Use it on the event dispatch thread, as any Swing component. It closes itself when its window
 * is disposed; {@link #close()} releases the player at once, and a forgotten panel's player is
 * released after the panel becomes unreachable.
 */
public class FlashPanel extends JComponent implements AutoCloseable {
    private static final long serialVersionUID = 1L;
    /** Player memory, as the command-line snapshot tool gives it. */
    static final int MEMORY_KB = 32768;
    private static final Cleaner CLEANER = Cleaner.create();
    // The largest frame the player takes (its 16-bit row stride in bytes, and height); a larger
    // component shows the frame stretched.
    private static final int MAX_FRAME_WIDTH = 65535 / 4;
    private static final int MAX_FRAME_HEIGHT = 65535;

    /** What the cleaner closes: the player and the timer, which must not refer to the panel. */
    private static final class Resources implements Runnable {
        final FlashBufferedImage movie;
        final Timer timer;

        Resources(FlashBufferedImage movie, Timer timer) {
            this.movie = movie;
            this.timer = timer;
        }

        @Override
        public void run() {
            timer.stop();
            movie.close();
        }
    }

    private final transient Resources resources;
    private final transient Cleaner.Cleanable cleanable;
    private final transient FlashBufferedImage movie;
    private final Dimension stage;
    private boolean closed;
    private transient Window watchedWindow;

    /**
     * Loads the movie; name becomes its file:// URL, against which the movie's relative URLs resolve
     * (give the file's absolute path when it has one).
     *
     * @throws IllegalArgumentException when the bytes are not a movie the player accepts
     * @throws IllegalStateException when the player cannot be started
     */
    public FlashPanel(byte[] movieBytes, String name) {
        MovieHeader header = MovieHeader.read(movieBytes);
        if (header == null || header.stageWidth() <= 0 || header.stageHeight() <= 0) {
            throw new IllegalArgumentException("not a movie, or a movie without a stage: " + name);
        }
        stage = new Dimension(header.stageWidth(), header.stageHeight());
        FlashBufferedImage player = new FlashBufferedImage(stage.width, stage.height, MEMORY_KB);
        if (!player.setSWFBuffer(movieBytes, name)) {
            player.close();
            throw new IllegalArgumentException("the player did not accept the movie " + name);
        }
        movie = player;
        // The timer's listener holds the panel weakly, so a running timer does not keep a forgotten
        // panel alive (Swing's timer queue holds every running timer).
        WeakReference<FlashPanel> self = new WeakReference<>(this);
        Timer timer = new Timer(header.frameIntervalMillis(movie.getFrameInterval()), event -> {
            FlashPanel panel = self.get();
            if (panel != null) {
                panel.stepFrame();
            }
        });
        timer.setCoalesce(true);
        resources = new Resources(movie, timer);
        cleanable = CLEANER.register(this, resources);

        setOpaque(true);
        setFocusable(true);
        // Tab and Shift+Tab belong to the movie while it has the focus.
        setFocusTraversalKeysEnabled(false);
        InputForwarding input = new InputForwarding();
        addMouseListener(input);
        addMouseMotionListener(input);
        addMouseWheelListener(input);
        addKeyListener(new KeyForwarding());
        closeWithWindow();
    }

    /** Starts stepping the movie at its frame interval. */
    public void play() {
        if (!closed) {
            resources.timer.start();
        }
    }

    /** Stops stepping; the current frame stays shown. */
    public void stop() {
        resources.timer.stop();
    }

    public boolean isPlaying() {
        return resources.timer.isRunning();
    }

    /** Back to the first frame, drawn at once. */
    public void rewind() {
        if (closed) {
            return;
        }
        movie.rewind();
        stepFrame();
    }

    /** The frame the movie shows, from 1; 0 before the first step; -1 after close. */
    public int getCurrentFrame() {
        return movie.getCurrentFrame();
    }

    /** The movie's frame as last drawn, at the size of the frame buffer. */
    public BufferedImage getImage() {
        return movie.getImage();
    }

    /** The player behind the panel, for what the panel does not offer itself. */
    public FlashBufferedImage getMovie() {
        return movie;
    }

    @Override
    public Dimension getPreferredSize() {
        return isPreferredSizeSet() ? super.getPreferredSize() : new Dimension(stage);
    }

    /** Stops the movie and releases the player; the panel then paints its background only. */
    @Override
    public void close() {
        closed = true;
        cleanable.clean();
        repaint();
    }

    private void stepFrame() {
        if (closed) {
            return;
        }
        syncFrameSize();
        movie.step();
        repaint();
    }

    @Override
    protected void paintComponent(Graphics graphics) {
        if (closed) {
            graphics.setColor(getBackground() != null ? getBackground() : Color.WHITE);
            graphics.fillRect(0, 0, getWidth(), getHeight());
            return;
        }
        syncFrameSize();
        BufferedImage image = movie.getImage();
        // The image has the component's size in device pixels; drawn at the logical size it is 1:1.
        graphics.drawImage(image, 0, 0, getWidth(), getHeight(), null);
    }

    /** The frame buffer's size for the component's current size: its size in device pixels. */
    private Dimension deviceSize() {
        double scaleX = 1;
        double scaleY = 1;
        GraphicsConfiguration configuration = getGraphicsConfiguration();
        if (configuration != null) {
            scaleX = configuration.getDefaultTransform().getScaleX();
            scaleY = configuration.getDefaultTransform().getScaleY();
        }
        int width = (int) Math.ceil(getWidth() * scaleX);
        int height = (int) Math.ceil(getHeight() * scaleY);
        return new Dimension(Math.min(width, MAX_FRAME_WIDTH), Math.min(height, MAX_FRAME_HEIGHT));
    }

    private void syncFrameSize() {
        Dimension wanted = deviceSize();
        BufferedImage image = movie.getImage();
        if (wanted.width > 0 && wanted.height > 0
                && (wanted.width != image.getWidth() || wanted.height != image.getHeight())) {
            movie.setFrameSize(wanted.width, wanted.height);
        }
    }

    /** Component coordinates to frame-buffer pixels (they differ on a scaled screen). */
    private int frameX(int x) {
        int width = getWidth();
        return width <= 0 ? x : (int) Math.floor(x * (double) movie.getImage().getWidth() / width);
    }

    private int frameY(int y) {
        int height = getHeight();
        return height <= 0 ? y : (int) Math.floor(y * (double) movie.getImage().getHeight() / height);
    }

    private void redrawnIf(boolean redrawn) {
        if (redrawn) {
            repaint();
        }
    }

    private final class InputForwarding extends MouseAdapter {
        @Override
        public void mouseMoved(MouseEvent event) {
            if (!closed) {
                redrawnIf(movie.mouseMove(frameX(event.getX()), frameY(event.getY())));
            }
        }

        @Override
        public void mouseDragged(MouseEvent event) {
            mouseMoved(event);
        }

        @Override
        public void mouseExited(MouseEvent event) {
            // A pointer outside the frame rolls out of the movie's buttons; a drag keeps its place.
            if (!closed && (event.getModifiersEx() & MouseEvent.BUTTON1_DOWN_MASK) == 0) {
                redrawnIf(movie.mouseMove(-1, -1));
            }
        }

        @Override
        public void mousePressed(MouseEvent event) {
            requestFocusInWindow();
            if (!closed && SwingUtilities.isLeftMouseButton(event)) {
                redrawnIf(movie.mouseDown(frameX(event.getX()), frameY(event.getY())));
            }
        }

        @Override
        public void mouseReleased(MouseEvent event) {
            if (!closed && SwingUtilities.isLeftMouseButton(event)) {
                redrawnIf(movie.mouseUp(frameX(event.getX()), frameY(event.getY())));
            }
        }

        @Override
        public void mouseWheelMoved(MouseWheelEvent event) {
            if (!closed && event.getScrollType() == MouseWheelEvent.WHEEL_UNIT_SCROLL) {
                redrawnIf(movie.mouseWheel(-event.getUnitsToScroll()));
            }
        }
    }

    private final class KeyForwarding extends KeyAdapter {
        @Override
        public void keyPressed(KeyEvent event) {
            if (!closed) {
                redrawnIf(movie.keyDown(event.getKeyCode(), event.getKeyChar()));
            }
        }

        @Override
        public void keyReleased(KeyEvent event) {
            if (!closed) {
                redrawnIf(movie.keyUp(event.getKeyCode(), event.getKeyChar()));
            }
        }
    }

    /** Closes the panel when the window that holds it is disposed; the panel may move between windows. */
    private void closeWithWindow() {
        WindowAdapter closer = new WindowAdapter() {
            @Override
            public void windowClosed(WindowEvent event) {
                if (SwingUtilities.getWindowAncestor(FlashPanel.this) == event.getWindow()) {
                    close();
                }
            }
        };
        addHierarchyListener(event -> {
            if ((event.getChangeFlags() & HierarchyEvent.PARENT_CHANGED) == 0) {
                return;
            }
            Window window = SwingUtilities.getWindowAncestor(this);
            if (window != watchedWindow) {
                if (watchedWindow != null) {
                    watchedWindow.removeWindowListener(closer);
                }
                watchedWindow = window;
                if (window != null) {
                    window.addWindowListener(closer);
                }
            }
        });
    }
}
