package com.tessam.tools.media.utils.zarp.imageio;

import com.tessam.tools.media.utils.zarp.ZARPImage;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Iterator;
import java.util.List;
import java.util.function.Function;
import javax.imageio.IIOException;
import javax.imageio.ImageIO;
import javax.imageio.ImageReadParam;
import javax.imageio.ImageReader;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.metadata.IIOMetadataFormatImpl;
import javax.imageio.stream.ImageInputStream;
import javax.imageio.stream.MemoryCacheImageInputStream;
import org.w3c.dom.Node;

import static com.tessam.testing.Checks.check;
import static com.tessam.testing.Checks.checkEquals;
import static com.tessam.testing.Checks.finish;

/**
 * The ImageIO plugin from a real VM that has only the bundled zarpread.jar (and this class) on
 * its class path: registration, sniffing, every converted sample against getZARPImageFrame, the
 * metadata, and the natives extracted into a private cache. Prints "N passed, N failed".
 */
public final class ZARPImageIOTests {
    /** Every sample the converter accepts, in both byte orders. */
    static List<File> convertedSamples(Path dir) throws IOException, InterruptedException {
        String zarpconv = System.getProperty("zarp.zarpconv");
        File[] inputs = new File(System.getProperty("zarp.samples")).listFiles(File::isFile);
        Arrays.sort(inputs);
        List<File> converted = new ArrayList<>();
        for (File input : inputs) {
            for (String order : new String[] {"-b", "-l"}) {
                File out = dir.resolve(input.getName() + order + ".zrp").toFile();
                Process p = new ProcessBuilder(zarpconv, order, "-i", input.getPath(), "-o", out.getPath())
                        .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
                if (p.waitFor() == 0 && out.isFile()) {
                    converted.add(out);
                }
            }
        }
        return converted;
    }

    static int[] pixelsOf(BufferedImage image) {
        return image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
    }

    static String nativeAttribute(IIOMetadata metadata, String name) {
        Node root = metadata.getAsTree(ZARPImageMetadata.NATIVE_FORMAT);
        return root.getAttributes().getNamedItem(name).getNodeValue();
    }

    static String textEntry(IIOMetadata metadata, String keyword) {
        Node root = metadata.getAsTree(IIOMetadataFormatImpl.standardMetadataFormatName);
        for (Node n = root.getFirstChild(); n != null; n = n.getNextSibling()) {
            if (n.getNodeName().equals("Text")) {
                for (Node e = n.getFirstChild(); e != null; e = e.getNextSibling()) {
                    if (keyword.equals(e.getAttributes().getNamedItem("keyword").getNodeValue())) {
                        return e.getAttributes().getNamedItem("value").getNodeValue();
                    }
                }
            }
        }
        return null;
    }

    static void registration() {
        for (Iterator<ImageReader> readers : List.of(ImageIO.getImageReadersByFormatName("zarp"),
                ImageIO.getImageReadersBySuffix("zrp"), ImageIO.getImageReadersByMIMEType(ZARPImageReaderSpi.MIME_TYPE))) {
            check(readers.hasNext() && readers.next() instanceof ZARPImageReader, "plugin found by name, suffix and MIME type");
        }
    }

    /** Every frame through every kind of input equals what ZARPImage decodes from the file. */
    static void samplesAgreeWithZARPImage(List<File> files) throws IOException {
        check(files.size() >= 8, "the converter wrote the samples (" + files.size() + ")");
        for (File file : files) {
            String path = file.getPath();
            int w = ZARPImage.getZARPImageWidth(path);
            int h = ZARPImage.getZARPImageHeight(path);
            int frames = ZARPImage.getNumberOfFrames(path);
            int[] expected = new int[w * h];
            check(ZARPImage.getZARPImageFrame(path, expected, 0) == 0, "ZARPImage decodes " + path);

            BufferedImage viaFile = ImageIO.read(file);
            check(viaFile != null && viaFile.getType() == BufferedImage.TYPE_INT_ARGB, "ImageIO.read(File) gives ARGB: " + path);
            if (viaFile != null) {
                check(Arrays.equals(expected, pixelsOf(viaFile)), "frame 0 through ImageIO equals getZARPImageFrame: " + path);
            }
            BufferedImage viaUrl = ImageIO.read(file.toURI().toURL());
            check(viaUrl != null && Arrays.equals(expected, pixelsOf(viaUrl)), "ImageIO.read(URL): " + path);

            byte[] bytes = Files.readAllBytes(file.toPath());
            // A stream of unknown length, read from memory without a cache file.
            try (ImageInputStream stream = new MemoryCacheImageInputStream(new ByteArrayInputStream(bytes))) {
                ImageReader reader = ImageIO.getImageReaders(stream).next();
                reader.setInput(stream);
                checkEquals(frames, reader.getNumImages(true), "frame count of " + path);
                checkEquals(w, reader.getWidth(0), "width of " + path);
                checkEquals(h, reader.getHeight(0), "height of " + path);
                for (int i = 0; i < frames; ++i) {
                    int[] frame = new int[w * h];
                    ZARPImage.getZARPImageFrame(path, frame, i);
                    check(Arrays.equals(frame, pixelsOf(reader.read(i))), "frame " + i + " of " + path);
                    IIOMetadata metadata = reader.getImageMetadata(i);
                    String time = Long.toString(ZARPImage.getZARPImageFrameTime(path, i));
                    checkEquals(time, nativeAttribute(metadata, "frameTime"), "native frame time " + i + " of " + path);
                    checkEquals(time, textEntry(metadata, "FrameTime"), "standard frame time " + i + " of " + path);
                    String loops = Integer.toString(ZARPImage.getNumberOfLoops(path));
                    checkEquals(loops, nativeAttribute(metadata, "loopCount"), "loop count of " + path);
                    checkEquals(loops, textEntry(metadata, "LoopCount"), "standard loop count of " + path);
                }
                if (w >= 3 && h >= 3) {
                    ImageReadParam param = reader.getDefaultReadParam();
                    param.setSourceRegion(new java.awt.Rectangle(1, 1, w - 1, h - 1));
                    param.setSourceSubsampling(2, 2, 0, 0);
                    BufferedImage part = reader.read(0, param);
                    check(part.getRGB(0, 0) == expected[w + 1] && part.getRGB(1, 0) == expected[w + 3],
                            "source region and subsampling of " + path);
                }
                reader.dispose();
            }
        }
    }

    /** Anything but a container is declined, and the sniffing leaves the stream where it was. */
    static void nonContainersAreDeclined(Path dir) throws IOException {
        ZARPImageReaderSpi spi = new ZARPImageReaderSpi();
        File png = new File(System.getProperty("zarp.samples"), "rgb_gradient.png");
        byte[][] inputs = {Files.readAllBytes(png.toPath()), "ZRPM000".getBytes(StandardCharsets.US_ASCII),
                "ZRPM0002 and then some".getBytes(StandardCharsets.US_ASCII), new byte[0]};
        for (byte[] input : inputs) {
            try (ImageInputStream stream = ImageIO.createImageInputStream(new ByteArrayInputStream(input))) {
                check(!spi.canDecodeInput(stream), "declines " + input.length + " bytes starting "
                        + new String(input, 0, Math.min(8, input.length), StandardCharsets.ISO_8859_1));
                check(stream.getStreamPosition() == 0, "sniffing leaves the position");
            }
        }
        check(ImageIO.read(png) != null && !(ImageIO.getImageReadersBySuffix("png").next() instanceof ZARPImageReader),
                "PNG still read by the PNG reader");
        File text = dir.resolve("not-a-picture.zrp").toFile();
        Files.writeString(text.toPath(), "just some words, not a container");
        check(ImageIO.read(text) == null, "ImageIO.read declines a non-container named .zrp");
    }

    /** A damaged container gives an IIOException, never a crash or garbage. */
    static void damagedContainersFail(File sample, Path dir) throws IOException {
        byte[] good = Files.readAllBytes(sample.toPath());
        List<Function<byte[], byte[]>> damage = List.of(
                b -> Arrays.copyOf(b, b.length - 9),                  // last block cut short
                b -> { byte[] c = b.clone(); Arrays.fill(c, c.length - 40, c.length, (byte) 0xFF); return c; },
                b -> { byte[] c = b.clone(); c[8] = 0x7F; return c; });  // a huge width
        for (int i = 0; i < damage.size(); ++i) {
            byte[] bad = damage.get(i).apply(good);
            try (ImageInputStream stream = ImageIO.createImageInputStream(new ByteArrayInputStream(bad))) {
                ImageReader reader = new ZARPImageReaderSpi().createReaderInstance(null);
                reader.setInput(stream);
                try {
                    reader.read(0);
                    check(false, "damage " + i + " of " + sample + " refused");
                } catch (IIOException | IndexOutOfBoundsException expected) {
                    check(true, "damage " + i + " refused: " + expected.getMessage());
                }
            }
        }
    }

    /** The natives came from the jar into a private cache folder, not from a library path. */
    static void nativesCameFromTheJar() throws IOException {
        Path cache = Path.of(System.getProperty("zarp.native.cache"));
        checkEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(cache)), "cache folder mode");
        List<String> loaded = Files.readAllLines(Path.of("/proc/self/maps"));
        for (String library : new String[] {"libzarpread.so", "libzarpimageio.so"}) {
            check(loaded.stream().anyMatch(l -> l.endsWith("/" + library) && l.contains(cache.toString() + "/")),
                    library + " loaded from " + cache);
        }
    }

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("zarp-imageio");
        try {
            registration();
            List<File> converted = convertedSamples(dir);
            samplesAgreeWithZARPImage(converted);
            nonContainersAreDeclined(dir);
            // A still picture: damage at the end of its only frame must be refused.
            File still = converted.stream().filter(f -> f.getName().startsWith("rings.wbmp")).findFirst().orElseThrow();
            damagedContainersFail(still, dir);
            nativesCameFromTheJar();
        } finally {
            try (var files = Files.list(dir)) {
                files.forEach(f -> f.toFile().delete());
            }
            Files.deleteIfExists(dir);
        }
        finish();
    }
}
