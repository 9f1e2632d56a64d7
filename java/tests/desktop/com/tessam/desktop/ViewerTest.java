package com.tessam.desktop;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tessam.flashlite.FlashBufferedImage;
import com.tessam.flashlite.FlashPanel;
import com.tessam.flashlite.MovieViewer;
import com.tessam.tools.media.utils.zarp.PictureViewer;
import com.tessam.tools.media.utils.zarp.ZARPImage;
import java.awt.Window;
import java.awt.event.KeyEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import javax.imageio.ImageIO;
import javax.swing.JFrame;
import org.junit.jupiter.api.Test;

/**
 * The viewers as their jars start them: --png writes the first frame and opens no window, even where
 * a screen exists; the movie viewer's window pauses and resumes on the space bar.
 */
class ViewerTest {
    private static Path work() throws Exception {
        return Files.createDirectories(Path.of(System.getProperty("zarp.work")));
    }

    @Test
    void theMovieViewerWritesTheFirstFrame() throws Exception {
        String movie = System.getProperty("zarp.inputMovie");
        File png = work().resolve("viewer-movie.png").toFile();
        Files.deleteIfExists(png.toPath());
        MovieViewer.main(new String[] {"--png", png.getPath(), movie});
        BufferedImage written = ImageIO.read(png);
        BufferedImage expected;
        try (FlashBufferedImage player = new FlashBufferedImage(200, 150, 4096)) {
            assertTrue(player.setSWFBuffer(Files.readAllBytes(Path.of(movie)), Path.of(movie).toAbsolutePath().toString()));
            player.step();
            expected = Screen.copy(player.getImage());
        }
        assertEquals(0, Screen.differingPixels(expected, written), "the stage-sized first frame");
        assertTrue(Arrays.stream(Window.getWindows()).noneMatch(Window::isDisplayable), "no window");
    }

    @Test
    void thePictureViewerWritesFrameZero() throws Exception {
        String container = work().resolve("viewer-picture.zrp").toString();
        Process converter = new ProcessBuilder(System.getProperty("zarp.zarpconv"), "-i",
                System.getProperty("zarp.samplePicture"), "-o", container)
                .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        assertEquals(0, converter.waitFor());
        assertTrue(ZARPImage.getNumberOfFrames(container) > 1, "an animation: frame 0 is the one written");
        File png = work().resolve("viewer-picture.png").toFile();
        Files.deleteIfExists(png.toPath());
        PictureViewer.main(new String[] {container, "--png", png.getPath()});
        assertEquals(0, Screen.differingPixels(ZARPImage.getFrameImage(container, 0), ImageIO.read(png)));
        assertTrue(Arrays.stream(Window.getWindows()).noneMatch(Window::isDisplayable), "no window");
    }

    @Test
    void theSpaceBarPausesAndResumesTheMovieViewer() throws Exception {
        Screen screen = new Screen();
        MovieViewer.main(new String[] {System.getProperty("zarp.inputMovie")});
        screen.waitUntil("the viewer's window shows", () -> Screen.onEdt(
                () -> Arrays.stream(Window.getWindows()).anyMatch(w -> w instanceof JFrame && w.isShowing())));
        JFrame window = Screen.onEdt(() -> (JFrame) Arrays.stream(Window.getWindows())
                .filter(w -> w instanceof JFrame && w.isShowing()).findFirst().get());
        FlashPanel panel = Screen.onEdt(() -> (FlashPanel) window.getContentPane().getComponent(0));
        try {
            screen.waitUntil("the movie plays with the focus", () -> Screen.placedAt(window, 40, 40)
                    && Screen.onEdt(() -> panel.isPlaying() && panel.isFocusOwner()));
            for (boolean playing : new boolean[] {false, true}) {
                screen.robot().keyPress(KeyEvent.VK_SPACE);
                screen.robot().keyRelease(KeyEvent.VK_SPACE);
                screen.waitUntil(playing ? "playing again" : "paused",
                        () -> Screen.onEdt(() -> panel.isPlaying() == playing));
            }
        } finally {
            Screen.onEdt(window::dispose);
        }
    }
}
