import com.tessam.flashlite.FlashBufferedImage;
import com.tessam.tools.media.utils.zarp.ZARPImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;

import static com.tessam.testing.Checks.check;
import static com.tessam.testing.Checks.finish;

/**
 * Started with zarpread.jar, animhost.jar and this class only: no java.library.path, no
 * LD_LIBRARY_PATH. Decodes a frame, plays a movie, and checks that every native library, the player
 * included, was loaded from the private cache the jars extract into. Prints "N passed, N failed".
 */
public final class BundledNativesCheck {
    /** A plain movie: 550 x 400 px frame, 12 fps, a background colour, frames ShowFrame tags, End. */
    static byte[] movie(int rgb, int frames) {
        ByteArrayOutputStream body = new ByteArrayOutputStream();
        body.writeBytes(new byte[] {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, (byte) 0xA0, 0x00});
        body.write(0x00);
        body.write(0x0C);
        body.write(frames & 0xFF);
        body.write(frames >> 8);
        body.write((9 << 6 | 3) & 0xFF);
        body.write((9 << 6 | 3) >> 8);
        body.write(rgb >> 16 & 0xFF);
        body.write(rgb >> 8 & 0xFF);
        body.write(rgb & 0xFF);
        for (int i = 0; i < frames; i++) {
            body.write(1 << 6);
            body.write(0);
        }
        body.write(0);
        body.write(0);
        byte[] rest = body.toByteArray();
        int length = 8 + rest.length;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.writeBytes(new byte[] {'F', 'W', 'S', 6});
        for (int shift = 0; shift < 32; shift += 8) {
            out.write(length >> shift & 0xFF);
        }
        out.writeBytes(rest);
        return out.toByteArray();
    }

    public static void main(String[] args) throws Exception {
        check(System.getenv("LD_LIBRARY_PATH") == null, "no LD_LIBRARY_PATH");

        Path dir = Files.createTempDirectory("zarp-bundled");
        File zrp = dir.resolve("picture.zrp").toFile();
        Process convert = new ProcessBuilder(System.getProperty("zarp.zarpconv"), "-i",
                new File(System.getProperty("zarp.samples"), "rgba_gradient.png").getPath(), "-o", zrp.getPath())
                .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        check(convert.waitFor() == 0, "zarpconv converts the sample");
        int[] pixels = new int[32 * 32];
        check(ZARPImage.getZARPImageFrame(zrp.getPath(), pixels, 0) == 0, "a frame decodes");
        check(pixels[0] != 0 || pixels[pixels.length - 1] != 0, "the frame has pixels");
        zrp.delete();
        Files.delete(dir);

        try (FlashBufferedImage player = new FlashBufferedImage(16, 8, 256)) {
            check(player.setSWFBuffer(movie(0x336699, 3), "bundled.swf"), "the movie loads");
            check(player.getNumberOfFrames() == 3, "the movie has 3 frames, got " + player.getNumberOfFrames());
            int status = player.step();
            check(status == 1, "a step plays, status " + status);
            check(player.getErrorCode() == 0, "no error code");
            // While the player lives: the host opened the copy beside itself.
            Path cache = Path.of(System.getProperty("zarp.native.cache"));
            check("rwx------".equals(PosixFilePermissions.toString(Files.getPosixFilePermissions(cache))), "cache is private");
            List<String> maps = Files.readAllLines(Path.of("/proc/self/maps"));
            for (String library : new String[] {"libzarpread.so", "libanimhost.so", "libflashlite_Pix8888_32.so"}) {
                check(maps.stream().anyMatch(l -> l.endsWith("/" + library) && l.contains(cache + "/")),
                        library + " loaded from the cache " + cache);
            }
        }

        finish();
    }
}
