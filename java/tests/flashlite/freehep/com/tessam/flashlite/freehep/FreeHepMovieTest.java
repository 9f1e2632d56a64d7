package com.tessam.flashlite.freehep;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tessam.flashlite.FlashBufferedImage;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Movies recorded by FreeHEP from Java2D scenes, played by our player through FlashBufferedImage,
 * against Java2D's own rendering of the same scenes. Set the system property freehep.frames to a
 * folder to keep both pictures of every scene as PNG.
 */
class FreeHepMovieTest {
    private static final int MEMORY_KB = 16384;
    // Per-channel difference still counted as a match: colour rounding, gradient ramps, coverage.
    private static final int TOLERANCE = 16;
    private static final double MIN_MATCHING_SHARE = 0.97;
    private static final double MIN_INNER_INK_SHARE = 0.99;

    static List<TestScenes.Scene> scenes() {
        return TestScenes.all();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("scenes")
    void firstFrameMatchesJava2D(TestScenes.Scene scene) {
        int width = TestScenes.WIDTH;
        int height = TestScenes.HEIGHT;
        byte[] movie = FreeHepRecorder.record(width, height, scene.drawing());
        BufferedImage reference = Java2DReference.render(width, height, scene.reference());
        try (FlashBufferedImage player = new FlashBufferedImage(width, height, MEMORY_KB)) {
            assertTrue(player.setSWFBuffer(movie, scene.name() + ".swf"), "the player accepts the movie");
            player.step();
            assertEquals(0, player.getErrorCode(), "no error reported for a well-formed movie");
            FrameComparison comparison = FrameComparison.of(reference, player.getImage(), TOLERANCE);
            System.out.println("FreeHEP scene '" + scene.name() + "': " + comparison);
            keepPictures(scene.name(), reference, player.getImage());
            assertTrue(comparison.matchingShare() >= MIN_MATCHING_SHARE, scene.name() + ": " + comparison);
            assertTrue(comparison.innerInkMatchingShare() >= MIN_INNER_INK_SHARE, scene.name() + ": " + comparison);
        }
    }

    private static void keepPictures(String name, BufferedImage reference, BufferedImage played) {
        String folder = System.getProperty("freehep.frames");
        if (folder == null) return;
        String base = name.replace(' ', '-');
        try {
            new File(folder).mkdirs();
            ImageIO.write(reference, "png", new File(folder, base + "-java2d.png"));
            ImageIO.write(played, "png", new File(folder, base + "-player.png"));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
