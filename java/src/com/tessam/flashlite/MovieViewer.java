package com.tessam.flashlite;

import java.awt.event.ActionEvent;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import javax.swing.AbstractAction;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.KeyStroke;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * {@code java -jar animhost.jar movie.swf} plays a movie in a window, the space bar pausing and
 * resuming it; {@code --png OUT.png} writes its first frame instead, without a window.
 */
public final class MovieViewer {
    /** Movies larger than this are refused before they are read into memory. */
    private static final long MAX_MOVIE_BYTES = 256L << 20;

    private MovieViewer() {
    }

    public static void main(String[] args) throws IOException {
        String movie = null;
        String png = null;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--png") && i + 1 < args.length) {
                png = args[++i];
            } else if (movie == null && !args[i].startsWith("--")) {
                movie = args[i];
            } else {
                movie = null;
                break;
            }
        }
        if (movie == null) {
            fail(2, "usage: java -jar animhost.jar MOVIE.swf [--png OUT.png]");
        }
        Path path = Path.of(movie).toAbsolutePath();
        if (!Files.isRegularFile(path) || Files.size(path) > MAX_MOVIE_BYTES) {
            fail(1, "animhost: cannot read " + movie + " (missing, not a file, or over 256 MB)");
        }
        byte[] bytes = Files.readAllBytes(path);
        if (png != null) {
            writeFirstFrame(bytes, path.toString(), new File(png));
            return;
        }
        String name = path.toString();
        SwingUtilities.invokeLater(() -> show(bytes, name, path.getFileName().toString()));
    }

    private static void writeFirstFrame(byte[] bytes, String name, File png) throws IOException {
        MovieHeader header = MovieHeader.read(bytes);
        if (header == null || header.stageWidth() <= 0 || header.stageHeight() <= 0) {
            fail(1, "animhost: " + name + " is not a movie");
        }
        try (FlashBufferedImage player = new FlashBufferedImage(header.stageWidth(), header.stageHeight(),
                FlashPanel.MEMORY_KB)) {
            if (!player.setSWFBuffer(bytes, name)) {
                fail(1, "animhost: the player did not accept " + name);
            }
            player.step();
            if (!ImageIO.write(player.getImage(), "png", png)) {
                fail(1, "animhost: no PNG writer");
            }
        }
    }

    private static void show(byte[] bytes, String name, String title) {
        FlashPanel panel;
        try {
            panel = new FlashPanel(bytes, name);
        } catch (IllegalArgumentException | IllegalStateException refused) {
            fail(1, "animhost: " + refused.getMessage());
            return;
        }
        panel.getInputMap(JComponent.WHEN_IN_FOCUSED_WINDOW).put(KeyStroke.getKeyStroke("SPACE"), "playPause");
        panel.getActionMap().put("playPause", new AbstractAction() {
            private static final long serialVersionUID = 1L;

            @Override
            public void actionPerformed(ActionEvent event) {
                if (panel.isPlaying()) {
                    panel.stop();
                } else {
                    panel.play();
                }
            }
        });
        JFrame window = new JFrame(title);
        window.setDefaultCloseOperation(WindowConstants.DISPOSE_ON_CLOSE);
        window.add(panel);
        window.pack();
        window.setLocationByPlatform(true);
        window.setVisible(true);
        panel.requestFocusInWindow();
        panel.play();
    }

    private static void fail(int status, String message) {
        System.err.println(message);
        System.exit(status);
    }
}
