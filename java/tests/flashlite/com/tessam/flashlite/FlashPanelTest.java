package com.tessam.flashlite;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Dimension;
import java.awt.event.KeyEvent;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.util.Arrays;
import java.util.concurrent.TimeUnit;
import java.util.zip.Deflater;
import javax.swing.SwingUtilities;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Without a screen: the frame size and input of FlashBufferedImage, the movie header and key codes
 * the panel relies on, and FlashPanel's timer, frames and release, against the substitute player.
 */
class FlashPanelTest {
    @BeforeEach
    void resetPlayer() {
        PlayerTestControl.reset();
    }

    @AfterEach
    void noPlayerLeft() {
        assertEquals(0, PlayerTestControl.livePlayerCount(), "every player destroyed");
    }

    private static void onEdt(Runnable action) throws Exception {
        SwingUtilities.invokeAndWait(action);
    }

    private static void waitFor(String what, java.util.function.BooleanSupplier condition) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (!condition.getAsBoolean()) {
            assertTrue(System.nanoTime() < deadline, "timed out waiting until " + what);
            Thread.sleep(10);
        }
    }

    /** The test movie's bytes after the 8-byte header, deflated: a compressed movie. */
    private static byte[] compressed(byte[] plain) {
        Deflater deflater = new Deflater();
        deflater.setInput(plain, 8, plain.length - 8);
        deflater.finish();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write('C');
        out.write(plain, 1, 7);
        byte[] chunk = new byte[256];
        while (!deflater.finished()) {
            out.write(chunk, 0, deflater.deflate(chunk));
        }
        deflater.end();
        return out.toByteArray();
    }

    @Test
    void theHeaderGivesStageSizeAndFrameRate() {
        byte[] plain = FlashBufferedImageTest.movie(0x102030, 2);
        for (byte[] movie : new byte[][] {plain, compressed(plain)}) {
            MovieHeader header = MovieHeader.read(movie);
            assertNotNull(header);
            assertEquals(550, header.stageWidth());
            assertEquals(400, header.stageHeight());
            assertEquals(12.0, header.framesPerSecond());
            assertEquals(83, header.frameIntervalMillis(100));
        }
        assertEquals(100, new MovieHeader(1, 1, 0).frameIntervalMillis(100), "no rate: the fallback");
        assertEquals(4, new MovieHeader(1, 1, 255.5).frameIntervalMillis(100));

        byte[] lowerCase = plain.clone();
        lowerCase[0] = 'f';
        byte[] cutInsideTheRect = Arrays.copyOf(plain, 12);
        byte[] cutBeforeTheRate = Arrays.copyOf(plain, 17);
        byte[] brokenStream = compressed(plain);
        Arrays.fill(brokenStream, 8, brokenStream.length, (byte) 0xFF);
        for (byte[] notAHeader : new byte[][] {null, new byte[0], lowerCase, cutInsideTheRect, cutBeforeTheRate,
                brokenStream, Arrays.copyOf(compressed(plain), 9)}) {
            assertNull(MovieHeader.read(notAHeader));
        }
    }

    @Test
    void javaKeyCodesBecomeTheMoviesKeyCodes() {
        int[][] codes = {
            {KeyEvent.VK_A, 65}, {KeyEvent.VK_Z, 90}, {KeyEvent.VK_0, 48}, {KeyEvent.VK_9, 57},
            {KeyEvent.VK_ENTER, 13}, {KeyEvent.VK_BACK_SPACE, 8}, {KeyEvent.VK_TAB, 9}, {KeyEvent.VK_ESCAPE, 27},
            {KeyEvent.VK_SPACE, 32}, {KeyEvent.VK_SHIFT, 16}, {KeyEvent.VK_CONTROL, 17}, {KeyEvent.VK_ALT, 18},
            {KeyEvent.VK_CAPS_LOCK, 20}, {KeyEvent.VK_PAGE_UP, 33}, {KeyEvent.VK_PAGE_DOWN, 34},
            {KeyEvent.VK_END, 35}, {KeyEvent.VK_HOME, 36}, {KeyEvent.VK_LEFT, 37}, {KeyEvent.VK_UP, 38},
            {KeyEvent.VK_RIGHT, 39}, {KeyEvent.VK_DOWN, 40}, {KeyEvent.VK_KP_LEFT, 37}, {KeyEvent.VK_KP_DOWN, 40},
            {KeyEvent.VK_INSERT, 45}, {KeyEvent.VK_DELETE, 46}, {KeyEvent.VK_F1, 112}, {KeyEvent.VK_F12, 123},
            {KeyEvent.VK_NUMPAD0, 96}, {KeyEvent.VK_DIVIDE, 111}, {KeyEvent.VK_SEMICOLON, 186},
            {KeyEvent.VK_EQUALS, 187}, {KeyEvent.VK_COMMA, 188}, {KeyEvent.VK_MINUS, 189}, {KeyEvent.VK_PERIOD, 190},
            {KeyEvent.VK_SLASH, 191}, {KeyEvent.VK_BACK_QUOTE, 192}, {KeyEvent.VK_OPEN_BRACKET, 219},
            {KeyEvent.VK_BACK_SLASH, 220}, {KeyEvent.VK_CLOSE_BRACKET, 221}, {KeyEvent.VK_QUOTE, 222},
            {KeyEvent.VK_UNDEFINED, 0}, {KeyEvent.VK_F13, 0}, {KeyEvent.VK_COMPOSE, 0},
        };
        for (int[] c : codes) {
            assertEquals(c[1], MovieKeys.code(c[0]), KeyEvent.getKeyText(c[0]));
        }
        assertEquals('k', MovieKeys.character(KeyEvent.VK_K, 'k'));
        assertEquals(13, MovieKeys.character(KeyEvent.VK_ENTER, '\n'));
        assertEquals(0, MovieKeys.character(KeyEvent.VK_LEFT, KeyEvent.CHAR_UNDEFINED));
        assertEquals(0x3042, MovieKeys.character(KeyEvent.VK_UNDEFINED, '\u3042'));
    }

    @Test
    void aNewFrameSizeRedrawsAtOnceIntoANewImage() {
        try (FlashBufferedImage flash = new FlashBufferedImage(8, 4, 64)) {
            assertTrue(flash.setSWFBuffer(FlashBufferedImageTest.movie(0x405060, 3), "size.swf"));
            flash.step();
            BufferedImage old = flash.getImage();
            assertTrue(flash.setFrameSize(20, 10));
            BufferedImage resized = flash.getImage();
            assertEquals(new Dimension(20, 10), new Dimension(resized.getWidth(), resized.getHeight()));
            int[] background = new int[200];
            Arrays.fill(background, 0xFF405060);
            assertArrayEquals(background, resized.getRGB(0, 0, 20, 10, null, 0, 20), "drawn without a step");
            assertEquals(8, old.getWidth(), "the old image keeps its size");

            PlayerTestControl.setFrameBufferRefused(true);
            assertFalse(flash.setFrameSize(30, 30));
            PlayerTestControl.setFrameBufferRefused(false);
            assertSame(resized, flash.getImage(), "a refused size keeps the image");
            assertFalse(flash.setFrameSize(16384, 1), "wider than the player takes");
            assertThrows(IllegalArgumentException.class, () -> flash.setFrameSize(0, 5));
            assertEquals(1, flash.step(), "the player still draws into its frame");

            flash.close();
            assertFalse(flash.setFrameSize(5, 5));
            assertEquals(-1, flash.getCurrentFrame());
        }
    }

    @Test
    void inputToAPlayerWithoutInputIsIgnored() {
        for (int slot : PlayerTestControl.INPUT_OPERATIONS) {
            PlayerTestControl.setOperationMissing(slot, true);
        }
        try (FlashBufferedImage flash = new FlashBufferedImage(8, 4, 64)) {
            assertTrue(flash.setSWFBuffer(FlashBufferedImageTest.movie(0x405060, 3), "input.swf"));
            assertEquals(1, flash.step());
            assertFalse(flash.mouseMove(1, 1));
            assertFalse(flash.mouseDown(1, 1));
            assertFalse(flash.mouseUp(-5, 100000));
            assertFalse(flash.mouseWheel(3));
            assertFalse(flash.keyDown(KeyEvent.VK_K, 'k'));
            assertFalse(flash.keyUp(KeyEvent.VK_K, 'k'));
            assertEquals(1, flash.step(), "the movie plays on");
            assertEquals(0xFF405060, flash.getImage().getRGB(0, 0));
        }
        for (int handle : new int[] {0, 987654}) {
            assertEquals(-1, FlashBufferedImage.nativeMouseMove(handle, 1, 1));
            assertEquals(-1, FlashBufferedImage.nativeMouseButton(handle, 1, 1, true));
            assertEquals(-1, FlashBufferedImage.nativeMouseWheel(handle, 1));
            assertEquals(-1, FlashBufferedImage.nativeKey(handle, 65, 97, true));
            assertFalse(FlashBufferedImage.nativeSetFrameSize(handle, 4, 4));
            assertEquals(-1, FlashBufferedImage.nativeGetCurrentFrame(handle));
        }
    }

    @Test
    void thePanelPlaysAtTheStageSizeAndCountsItsFrames() throws Exception {
        FlashPanel[] panel = new FlashPanel[1];
        onEdt(() -> panel[0] = new FlashPanel(FlashBufferedImageTest.movie(0x00FF80, 3), "panel.swf"));
        try {
            onEdt(() -> {
                assertEquals(new Dimension(550, 400), panel[0].getPreferredSize());
                assertEquals(0, panel[0].getCurrentFrame(), "before the first step");
                assertFalse(panel[0].isPlaying());
                panel[0].play();
                assertTrue(panel[0].isPlaying());
            });
            // Three frames, looping: each one comes in turn on the timer.
            for (int frame : new int[] {1, 2, 3, 1}) {
                waitFor("frame " + frame, () -> panel[0].getCurrentFrame() == frame);
            }
            onEdt(() -> {
                panel[0].stop();
                assertFalse(panel[0].isPlaying());
                panel[0].rewind();
                assertEquals(1, panel[0].getCurrentFrame(), "rewound to the first frame");
                assertEquals(0xFF00FF80, panel[0].getImage().getRGB(0, 0));
            });
        } finally {
            onEdt(() -> panel[0].close());
        }
        onEdt(() -> {
            assertEquals(-1, panel[0].getCurrentFrame());
            panel[0].play();
            assertFalse(panel[0].isPlaying(), "a closed panel does not play");
        });
        assertThrows(IllegalArgumentException.class, () -> new FlashPanel(new byte[] {'F', 'W', 'S'}, "short.swf"));
        // A movie the player refuses: the panel's player is released at once (checked after each test).
        PlayerTestControl.setOperationMissing(6, true);
        assertThrows(IllegalArgumentException.class,
                () -> new FlashPanel(FlashBufferedImageTest.movie(0, 1), "refused.swf"));
    }

    /** Makes a playing panel and drops it without close(). */
    private static void playAndForget() throws Exception {
        onEdt(() -> new FlashPanel(FlashBufferedImageTest.movie(0x112233, 2), "forgotten.swf").play());
        assertEquals(1, PlayerTestControl.livePlayerCount());
    }

    @Test
    void aForgottenPanelIsReleasedEvenWhilePlaying() throws Exception {
        playAndForget();
        FlashBufferedImageTest.assertCleanerReleasesEveryPlayer();
    }
}
