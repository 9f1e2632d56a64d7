package com.tessam.flashlite;

import static com.tessam.desktop.Screen.copy;
import static com.tessam.desktop.Screen.differingPixels;
import static com.tessam.desktop.Screen.onEdt;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tessam.desktop.Screen;
import java.awt.Dimension;
import java.awt.Point;
import java.awt.RenderingHints;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.KeyListener;
import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicInteger;
import javax.swing.JFrame;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * A FlashPanel in a real window on a virtual screen, driven by java.awt.Robot, playing input.swf
 * (tests/desktop/write_input_movie.cpp): a 200 x 150 stage stopped at frame 1 with a red button at
 * (20,20)-(100,80); a press goes to frame 2 (a green square at (120,20)-(180,80)), the key K to
 * frame 3 (a blue square at (120,90)-(180,140)), the wheel turned away from the user to frame 4 (a
 * yellow square there instead).
 */
class FlashPanelScreenTest {
    private static final int GREY = 0xFFE0E0E0;
    private static final int RED = 0xFFE02020;
    private static final int GREEN = 0xFF20B020;
    private static final int BLUE = 0xFF2040E0;
    private static final int YELLOW = 0xFFE0C020;

    private static Path moviePath;
    private static byte[] movie;

    private Screen screen;
    private JFrame window;
    private FlashPanel panel;

    @BeforeAll
    static void readMovie() throws Exception {
        moviePath = Path.of(System.getProperty("zarp.inputMovie"));
        movie = Files.readAllBytes(moviePath);
    }

    @BeforeEach
    void showPanel() throws Exception {
        screen = new Screen();
        onEdt(() -> {
            panel = new FlashPanel(movie, moviePath.toString());
            window = new JFrame("FlashPanel");
            window.add(panel);
            window.pack();
            window.setLocation(40, 40);
            window.setVisible(true);
            panel.play();
        });
        screen.waitUntil("the first frame is on the screen", () -> Screen.placedAt(window, 40, 40)
                && onEdt(() -> panel.getCurrentFrame()) == 1 && differingPixels(screen.capture(panel), onEdt(() -> copy(panel.getImage()))) == 0);
    }

    @AfterEach
    void closeWindow() {
        if (window != null) {
            onEdt(window::dispose);
        }
    }

    /** The screen's colour at a point of the panel. */
    private int shown(int x, int y) {
        return screen.capture(panel).getRGB(x, y);
    }

    @Test
    void theWindowShowsTheMoviesFrame() {
        BufferedImage onScreen = screen.capture(panel);
        BufferedImage frame = onEdt(() -> copy(panel.getImage()));
        assertEquals(new Dimension(200, 150), onEdt(() -> panel.getSize()), "the stage's size");
        assertEquals(0, differingPixels(onScreen, frame), "the screen shows getImage() pixel for pixel");
        // Not an empty frame that would match anything blank.
        assertEquals(GREY, frame.getRGB(5, 5));
        assertEquals(RED, frame.getRGB(60, 50));
        assertEquals(0xFF000000, frame.getRGB(65, 117), "the ellipse's centre");
    }

    @Test
    void aClickOnTheButtonGoesToTheNextFrame() {
        assertEquals(GREY, shown(150, 50));
        Point button = screen.onScreen(panel, 60, 50);
        screen.robot().mouseMove(button.x, button.y);
        screen.robot().mousePress(InputEvent.BUTTON1_DOWN_MASK);
        screen.robot().mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
        screen.waitUntil("the green square of frame 2 shows", () -> shown(150, 50) == GREEN);
        assertEquals(2, onEdt(() -> panel.getCurrentFrame()));
        assertEquals(GREY, shown(150, 115), "frame 3's square is not there");
    }

    @Test
    void aTypedKeyReachesTheMoviesKeyListener() {
        AtomicInteger pressed = new AtomicInteger();
        onEdt(() -> {
            panel.addKeyListener(new KeyListener() {
                @Override
                public void keyPressed(KeyEvent event) {
                    pressed.incrementAndGet();
                }

                @Override
                public void keyReleased(KeyEvent event) {
                }

                @Override
                public void keyTyped(KeyEvent event) {
                }
            });
            panel.requestFocusInWindow();
        });
        screen.waitUntil("the panel has the focus", () -> onEdt(() -> panel.isFocusOwner()));
        screen.robot().keyPress(KeyEvent.VK_K);
        screen.robot().keyRelease(KeyEvent.VK_K);
        screen.waitUntil("the panel saw the key", () -> pressed.get() == 1);
        screen.waitUntil("the blue square of frame 3 shows", () -> shown(150, 115) == BLUE);
        assertEquals(3, onEdt(() -> panel.getCurrentFrame()));
        assertEquals(GREY, shown(150, 50), "frame 2's square went with frame 3");
    }

    @Test
    void theWheelTurnedAwayFromTheUserReachesTheMoviesMouseListener() {
        Point free = screen.onScreen(panel, 150, 60);  // off the button
        screen.robot().mouseMove(free.x, free.y);
        screen.robot().mouseWheel(-1);  // Swing's negative rotation is away from the user
        screen.waitUntil("the yellow square of frame 4 shows", () -> shown(150, 115) == YELLOW);
        assertEquals(4, onEdt(() -> panel.getCurrentFrame()));
    }

    @Test
    void aResizeRedrawsTheMovieSharpAtTheNewSize() {
        BufferedImage small = onEdt(() -> copy(panel.getImage()));
        // Stopped: only the resize itself can draw the new frame.
        onEdt(panel::stop);
        for (Dimension size : new Dimension[] {new Dimension(300, 225), new Dimension(360, 180)}) {
            onEdt(() -> {
                panel.setPreferredSize(size);
                window.pack();
            });
            screen.waitUntil("the frame has the panel's new size " + size, () -> onEdt(() -> {
                BufferedImage image = panel.getImage();
                return panel.getSize().equals(size) && image.getWidth() == size.width
                        && image.getHeight() == size.height;
            }));
            screen.waitUntil("the screen shows the new frame", () -> Screen.placedAt(window, 40, 40)
                    && differingPixels(screen.capture(panel), onEdt(() -> copy(panel.getImage()))) == 0);

            // The movie drawn at that size from the start, by a player of its own.
            BufferedImage direct;
            try (FlashBufferedImage reference = new FlashBufferedImage(size.width, size.height, 4096)) {
                assertTrue(reference.setSWFBuffer(movie, moviePath.toString()));
                reference.step();
                direct = copy(reference.getImage());
            }
            BufferedImage onScreen = screen.capture(panel);
            assertEquals(0, differingPixels(onScreen, direct), "drawn at " + size + " as a player of that size draws it");

            // The frame of the old size stretched is visibly different: the comparison tells them apart.
            BufferedImage stretched = new BufferedImage(size.width, size.height, BufferedImage.TYPE_INT_ARGB);
            java.awt.Graphics2D g = stretched.createGraphics();
            g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
            double scale = Math.min(size.width / 200.0, size.height / 150.0);
            int w = (int) Math.round(200 * scale);
            int h = (int) Math.round(150 * scale);
            g.setColor(new java.awt.Color(GREY));
            g.fillRect(0, 0, size.width, size.height);
            g.drawImage(small, (size.width - w) / 2, (size.height - h) / 2, w, h, null);
            g.dispose();
            assertTrue(differingPixels(onScreen, stretched) > 100, "not a stretched bitmap at " + size);
        }
        assertFalse(onEdt(() -> panel.isPlaying()));
    }

    @Test
    void disposingTheWindowClosesThePanel() {
        assertTrue(onEdt(() -> panel.isPlaying()));
        onEdt(window::dispose);
        screen.waitUntil("the panel is closed", () -> onEdt(() -> panel.getCurrentFrame()) == -1);
        assertFalse(onEdt(() -> panel.isPlaying()));
        onEdt(panel::play);
        assertFalse(onEdt(() -> panel.isPlaying()), "a closed panel does not play again");
    }
}
