package com.tessam.desktop;

import com.tessam.flashlite.MovieViewer;
import com.tessam.tools.media.utils.zarp.PictureViewer;
import java.awt.Rectangle;
import java.awt.Window;
import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/**
 * Writes the README's pictures of the two viewers: starts each viewer as its jar's main class would,
 * lets it run, and saves a screenshot of its window.
 * Usage: ViewerScreenshots OUT_FOLDER MOVIE.swf PICTURE.zrp
 */
public final class ViewerScreenshots {
    private ViewerScreenshots() {
    }

    public static void main(String[] args) throws Exception {
        int status = 1;
        try {
            File out = new File(args[0]);
            if (!out.isDirectory() && !out.mkdirs()) {
                throw new IllegalStateException("cannot make " + out);
            }
            Screen screen = new Screen();
            save(screen, windowOf(screen, () -> MovieViewer.main(new String[] {args[1]})),
                    new File(out, "flashpanel.png"), 1500);
            save(screen, windowOf(screen, () -> PictureViewer.main(new String[] {args[2]})),
                    new File(out, "zarpicon.png"), 300);
            status = 0;
        } finally {
            // The viewers' windows would keep the VM running.
            System.exit(status);
        }
    }

    private interface Viewer {
        void start() throws Exception;
    }

    /** Starts the viewer and returns the window it opened. */
    private static Window windowOf(Screen screen, Viewer viewer) throws Exception {
        int known = Screen.onEdt(() -> Window.getWindows().length);
        viewer.start();
        screen.waitUntil("the viewer's window shows", () -> Screen.onEdt(() -> {
            Window[] windows = Window.getWindows();
            return windows.length > known && windows[windows.length - 1].isShowing();
        }));
        Window window = Screen.onEdt(() -> {
            Window[] windows = Window.getWindows();
            return windows[windows.length - 1];
        });
        screen.waitUntil("the viewer's window is in place", () -> Screen.placedAt(window, 40, 40));
        return window;
    }

    private static void save(Screen screen, Window window, File file, int playMillis) throws Exception {
        screen.robot().delay(playMillis);
        Rectangle area = Screen.onEdt(() -> new Rectangle(window.getLocationOnScreen(), window.getSize()));
        BufferedImage shot = screen.robot().createScreenCapture(area);
        ImageIO.write(shot, "png", file);
        Screen.onEdt(window::dispose);
    }
}
