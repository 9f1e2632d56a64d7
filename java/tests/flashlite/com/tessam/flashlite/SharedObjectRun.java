package com.tessam.flashlite;

import java.nio.file.Files;
import java.nio.file.Path;

/**
 * One run of a movie in a FlashBufferedImage, as an application would make it: plays a number of
 * steps, closes the image and prints the RGB of the frame's centre pixel as six hex digits.
 * Arguments: movie file, width, height, steps.
 */
public final class SharedObjectRun {
    private SharedObjectRun() {}

    public static void main(String[] args) throws Exception {
        byte[] movie = Files.readAllBytes(Path.of(args[0]));
        int width = Integer.parseInt(args[1]);
        int height = Integer.parseInt(args[2]);
        int steps = Integer.parseInt(args[3]);
        int centre;
        try (FlashBufferedImage image = new FlashBufferedImage(width, height, 4096)) {
            if (!image.setSWFBuffer(movie, args[0])) {
                System.out.println("the player refused " + args[0]);
                System.exit(2);
            }
            for (int i = 0; i < steps; i++) image.step();
            centre = image.getImage().getRGB(width / 2, height / 2) & 0xFFFFFF;
        }
        System.out.printf("%06x%n", centre);
    }
}
