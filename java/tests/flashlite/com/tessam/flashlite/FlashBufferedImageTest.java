package com.tessam.flashlite;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** FlashBufferedImage and its native methods in a real VM, against the substitute player. */
class FlashBufferedImageTest {
    private static final int WIDTH = 8;
    private static final int HEIGHT = 4;

    /** A plain movie: 550 x 400 px frame, 12 fps, a background colour, frames ShowFrame tags, End. */
    static byte[] movie(int rgb, int frames) {
        ByteArrayOutputStream body = new ByteArrayOutputStream();
        body.writeBytes(new byte[] {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, (byte) 0xA0, 0x00});
        body.write(0x00);
        body.write(0x0C); // 12.0 fps, low byte first
        body.write(frames & 0xFF);
        body.write(frames >> 8);
        body.write((9 << 6 | 3) & 0xFF); // SetBackgroundColor, 3 bytes
        body.write((9 << 6 | 3) >> 8);
        body.write(rgb >> 16 & 0xFF);
        body.write(rgb >> 8 & 0xFF);
        body.write(rgb & 0xFF);
        for (int i = 0; i < frames; i++) {
            body.write(1 << 6); // ShowFrame
            body.write(0);
        }
        body.write(0); // End
        body.write(0);
        byte[] rest = body.toByteArray();
        int length = 8 + rest.length;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.writeBytes(new byte[] {'F', 'W', 'S', 6});
        for (int shift = 0; shift < 32; shift += 8) out.write(length >> shift & 0xFF);
        out.writeBytes(rest);
        return out.toByteArray();
    }

    @BeforeEach
    void resetPlayer() {
        PlayerTestControl.reset();
    }

    @AfterEach
    void noPlayerLeft() {
        assertEquals(0, PlayerTestControl.livePlayerCount(), "every player destroyed");
    }

    @Test
    void wholeLifeOfAMovieThroughTheNativeMethods() {
        int handle = FlashBufferedImage.nativeInit(WIDTH, HEIGHT, 64);
        assertNotEquals(0, handle);
        assertEquals(-1, FlashBufferedImage.nativeGetNumberOfFrames(handle));
        assertEquals(100, FlashBufferedImage.nativeGetFrameInterval(handle));

        int[] pixels = new int[WIDTH * HEIGHT];
        assertEquals(1, FlashBufferedImage.nativeGetPixels(handle, pixels));
        int[] white = new int[WIDTH * HEIGHT];
        Arrays.fill(white, 0xFFFFFFFF);
        assertArrayEquals(white, pixels, "unrendered frame is opaque white");

        assertTrue(FlashBufferedImage.nativeSetSWFBuffer(handle, movie(0x336699, 3), "C:\\films\\a.swf"));
        assertTrue(List.of(PlayerTestControl.events()).contains("PlayerLoadMovie url=file://C:/films/a.swf"));
        assertEquals(3, FlashBufferedImage.nativeGetNumberOfFrames(handle));
        assertTrue(FlashBufferedImage.nativeIsPlaying(handle));

        assertEquals(1, FlashBufferedImage.nativeStep(handle));
        assertEquals(1, FlashBufferedImage.nativeGetPixels(handle, pixels));
        int[] background = new int[WIDTH * HEIGHT];
        Arrays.fill(background, 0xFF336699);
        assertArrayEquals(background, pixels, "first pixel top left, row after row");

        FlashBufferedImage.nativeRewind(handle);
        assertTrue(FlashBufferedImage.nativeIsPlaying(handle));

        assertTrue(PlayerTestControl.queueHostCall(PlayerTestControl.OP_PLAYER_ADVANCE,
                PlayerTestControl.TABLE_MEMORY, PlayerTestControl.MEMORY_SET_SLOW_FRAME_INTERVAL, new long[0]));
        assertEquals(100, FlashBufferedImage.nativeGetFrameInterval(handle));
        FlashBufferedImage.nativeStep(handle);
        assertEquals(300, FlashBufferedImage.nativeGetFrameInterval(handle));

        assertTrue(PlayerTestControl.queueHostCall(PlayerTestControl.OP_PLAYER_ADVANCE,
                PlayerTestControl.TABLE_ERROR, PlayerTestControl.ERROR_REPORT, new long[] {-2}));
        FlashBufferedImage.nativeStep(handle);
        assertEquals(-2, FlashBufferedImage.naviteErrorCode(handle));
        FlashBufferedImage.nativeStep(handle);
        assertEquals(0, FlashBufferedImage.naviteErrorCode(handle), "cleared by the next step");

        FlashBufferedImage.nativeDestroy(handle);
        assertEquals(0, FlashBufferedImage.nativeGetNumberOfFrames(handle), "a destroyed handle answers as 0");
        assertEquals(-1, FlashBufferedImage.nativeStep(handle));
    }

    @Test
    void handleZeroAndUnknownHandlesGetTheNullAnswers() {
        int live = FlashBufferedImage.nativeInit(WIDTH, HEIGHT, 16);
        assertNotEquals(0, live);
        for (int handle : new int[] {0, live + 12345, -7}) {
            byte[] data = movie(0, 1);
            assertFalse(FlashBufferedImage.nativeSetSWFBuffer(handle, data, "x.swf"));
            int[] pixels = {5, 6};
            assertEquals(0, FlashBufferedImage.nativeGetPixels(handle, pixels));
            assertArrayEquals(new int[] {5, 6}, pixels);
            assertEquals(0, FlashBufferedImage.nativeGetNumberOfFrames(handle));
            assertFalse(FlashBufferedImage.nativeIsPlaying(handle));
            assertEquals(-1, FlashBufferedImage.nativeStep(handle));
            FlashBufferedImage.nativeRewind(handle);
            assertEquals(0, FlashBufferedImage.nativeGetFrameInterval(handle));
            FlashBufferedImage.nativeDestroy(handle);
            assertEquals(0, FlashBufferedImage.naviteErrorCode(handle));
        }
        assertEquals(-1, FlashBufferedImage.nativeGetNumberOfFrames(live), "the live handle is untouched");
        FlashBufferedImage.nativeDestroy(live);
    }

    @Test
    void nullArgumentsAndBadMoviesAreRefused() {
        int handle = FlashBufferedImage.nativeInit(WIDTH, HEIGHT, 16);
        assertNotEquals(0, handle);
        assertFalse(FlashBufferedImage.nativeSetSWFBuffer(handle, null, "a.swf"));
        assertFalse(FlashBufferedImage.nativeSetSWFBuffer(handle, movie(0, 1), null));
        byte[] lowerCase = movie(0, 1);
        lowerCase[0] = 'f';
        lowerCase[1] = 'w';
        lowerCase[2] = 's';
        assertFalse(FlashBufferedImage.nativeSetSWFBuffer(handle, lowerCase, "a.swf"));
        assertEquals(0, FlashBufferedImage.nativeGetPixels(handle, null));
        assertEquals(-1, FlashBufferedImage.nativeGetNumberOfFrames(handle));
        FlashBufferedImage.nativeDestroy(handle);
        assertEquals(0, FlashBufferedImage.nativeInit(0, HEIGHT, 16));
        assertEquals(0, FlashBufferedImage.nativeInit(WIDTH, HEIGHT, 0));
    }

    @Test
    void theImageViewFollowsTheSteps() {
        try (FlashBufferedImage flash = new FlashBufferedImage(WIDTH, HEIGHT, 64)) {
            BufferedImage image = flash.getImage();
            assertEquals(BufferedImage.TYPE_INT_ARGB, image.getType());
            assertEquals(0xFFFFFFFF, image.getRGB(0, 0));
            assertTrue(flash.setSWFBuffer(movie(0x00FF80, 2), "b.swf"));
            assertEquals(2, flash.getNumberOfFrames());
            assertEquals(1, flash.step());
            assertEquals(0xFF00FF80, image.getRGB(0, 0));
            assertEquals(0xFF00FF80, image.getRGB(WIDTH - 1, HEIGHT - 1));
            assertEquals(0, flash.getErrorCode());
        }
        assertThrows(IllegalStateException.class, () -> new FlashBufferedImage(WIDTH, HEIGHT, -1));
    }

    /** Makes an image and drops it without close(). */
    private static void openAndForget() {
        FlashBufferedImage forgotten = new FlashBufferedImage(WIDTH, HEIGHT, 16);
        assertTrue(forgotten.setSWFBuffer(movie(0x112233, 1), "forgotten.swf"));
        assertEquals(1, PlayerTestControl.livePlayerCount());
    }

    /** Collects garbage until no native player is left, for at most 20 s, and checks that none is. */
    static void assertCleanerReleasesEveryPlayer() throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (PlayerTestControl.livePlayerCount() != 0 && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(20);
        }
        assertEquals(0, PlayerTestControl.livePlayerCount(), "the cleaner destroyed the native player");
    }

    @Test
    void aForgottenImageIsReleasedOnceItIsUnreachable() throws InterruptedException {
        openAndForget();
        assertCleanerReleasesEveryPlayer();
    }

    @Test
    void aConstructorFailingAfterTheNativeHostExistsReleasesIt() {
        // The test VM runs with a 64 MB heap: the native host makes its 128 MB frame buffer, then the
        // image's pixel array cannot be had.
        assertThrows(OutOfMemoryError.class, () -> new FlashBufferedImage(4096, 8192, 16));
        assertEquals(0, PlayerTestControl.livePlayerCount(), "released at once, not left to a collection");
    }

    @Test
    void closeWhileAnotherThreadStepsWaitsForTheStep() throws InterruptedException {
        for (int round = 0; round < 25; round++) {
            FlashBufferedImage flash = new FlashBufferedImage(64, 64, 64);
            assertTrue(flash.setSWFBuffer(movie(0x123456, 5), "threads.swf"));
            CountDownLatch stepping = new CountDownLatch(1);
            int closeAfter = 2 + round % 3;
            AtomicInteger steps = new AtomicInteger();
            AtomicReference<Throwable> failure = new AtomicReference<>();
            Thread stepper = new Thread(() -> {
                try {
                    int status;
                    do {
                        status = flash.step();
                        if (steps.incrementAndGet() == closeAfter) {
                            stepping.countDown();
                        }
                    } while (status != -1);
                } catch (Throwable t) {
                    failure.set(t);
                }
            });
            stepper.start();
            assertTrue(stepping.await(20, TimeUnit.SECONDS), "the stepper runs");
            flash.close();  // most rounds land inside a step
            stepper.join(20_000);
            assertFalse(stepper.isAlive(), "a closed image ends the stepper's loop");
            assertNull(failure.get());
            assertEquals(0, PlayerTestControl.livePlayerCount());
            assertEquals(-1, flash.step(), "a closed image answers as for no player");
            flash.close();
        }
    }
}
