package com.tessam.tools.media.utils.zarp;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * {@code java -jar zarpread.jar picture.zrp} shows a container's picture in a window, animated when
 * it has frames; {@code --png OUT.png} writes its first frame instead, without a window.
 */
public final class PictureViewer {
    private PictureViewer() {
    }

    public static void main(String[] args) throws IOException {
        String picture = null;
        String png = null;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--png") && i + 1 < args.length) {
                png = args[++i];
            } else if (picture == null && !args[i].startsWith("--")) {
                picture = args[i];
            } else {
                picture = null;
                break;
            }
        }
        if (picture == null) {
            System.err.println("usage: java -jar zarpread.jar PICTURE.zrp [--png OUT.png]");
            System.exit(2);
        }
        if (png != null) {
            BufferedImage first = ZARPImage.getFrameImage(picture, 0);
            if (first == null) {
                System.err.println("zarpread: " + picture + " is not a readable container");
                System.exit(1);
            }
            if (!ImageIO.write(first, "png", new File(png))) {
                System.err.println("zarpread: no PNG writer");
                System.exit(1);
            }
            return;
        }
        final ZARPIcon icon;
        try {
            icon = new ZARPIcon(picture);
        } catch (IllegalArgumentException unreadable) {
            System.err.println("zarpread: " + unreadable.getMessage());
            System.exit(1);
            return;
        }
        final String title = new File(picture).getName();
        SwingUtilities.invokeLater(() -> {
            JFrame window = new JFrame(title);
            window.setDefaultCloseOperation(WindowConstants.DISPOSE_ON_CLOSE);
            window.add(new JLabel(icon));
            window.pack();
            window.setLocationByPlatform(true);
            window.setVisible(true);
        });
    }
}
