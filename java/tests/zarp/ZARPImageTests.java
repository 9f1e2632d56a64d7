package com.tessam.tools.media.utils.zarp;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

import static com.tessam.testing.Checks.check;
import static com.tessam.testing.Checks.checkEquals;
import static com.tessam.testing.Checks.finish;

/**
 * Checks the native methods of ZARPImage from a real VM on containers written here (and, when the
 * zarp.zarpconv property names the converter, on containers it writes from zarp.samples).
 * Prints "N passed, N failed" and exits non-zero on any failure.
 */
public final class ZARPImageTests {
    // ---- expected pixel values, written independently of the native code ----

    static int rep5(int x) {
        return (x << 3) | (x >> 2);
    }

    static int expand565(int v) {
        return 0xFF000000 | rep5(v >>> 11) << 16 | (((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4) << 8 | rep5(v & 31);
    }

    static int expand55X5(int v) {
        if (v == 0) {
            return 0;
        }
        if ((v & 0x20) != 0) {
            return 0xFF000000 | rep5(v >>> 11) << 16 | rep5((v >> 6) & 31) << 8 | rep5(v & 31);
        }
        final int level = ((v >> 7) & 1) * 4 + ((v >> 6) & 1) * 2 + ((v >> 4) & 1);
        final int alpha = (level << 5) | (level << 2) | (level >> 1);
        return alpha << 24 | ((v >> 12) & 15) * 17 << 16 | ((v >> 8) & 15) * 17 << 8 | (v & 15) * 17;
    }

    // ---- container writing: literal-only blocks ----

    static final class Bytes {
        private final ByteArrayOutputStream out = new ByteArrayOutputStream();

        Bytes be32(long v) {
            out.write((int) (v >>> 24));
            out.write((int) (v >>> 16));
            out.write((int) (v >>> 8));
            out.write((int) v);
            return this;
        }

        Bytes text(String s) {
            out.writeBytes(s.getBytes(StandardCharsets.US_ASCII));
            return this;
        }

        Bytes raw(byte[] b) {
            out.writeBytes(b);
            return this;
        }

        byte[] get() {
            return out.toByteArray();
        }
    }

    /** Every byte as a literal token, then the end marker. */
    static byte[] literalBlock(byte[] raw, int from, int length) {
        final List<Integer> out = new ArrayList<>();
        final int[] flag = {-1, 8};  // position of the current flag byte, bits used
        final java.util.function.IntConsumer bit = b -> {
            if (flag[1] == 8) {
                flag[0] = out.size();
                out.add(0);
                flag[1] = 0;
            }
            if (b != 0) {
                out.set(flag[0], out.get(flag[0]) | (0x80 >> flag[1]));
            }
            ++flag[1];
        };
        for (int i = from; i < from + length; ++i) {
            bit.accept(1);
            out.add(raw[i] & 0xFF);
        }
        bit.accept(0);
        final int marker = 0x1000002;
        for (int i = 23; i >= 0; --i) {
            bit.accept((marker >> i) & 1);
            bit.accept(i == 0 ? 1 : 0);
        }
        out.add(255);
        final byte[] block = new byte[out.size()];
        for (int i = 0; i < block.length; ++i) {
            block[i] = (byte) (int) out.get(i);
        }
        return block;
    }

    static byte[] pixelStream(String tag, char order, byte[] raw, int rowBytes) {
        final int nominal = raw.length < 8192 ? raw.length : 8192 / rowBytes * rowBytes;
        final Bytes s = new Bytes().text(tag).text("UCL").text(String.valueOf(order)).be32(nominal);
        for (int at = 0; at < raw.length; at += nominal) {
            final byte[] block = literalBlock(raw, at, Math.min(nominal, raw.length - at));
            s.be32(block.length).raw(block);
        }
        return s.get();
    }

    static byte[] store(int[] values, int bytesPerValue, char order) {
        final byte[] out = new byte[values.length * bytesPerValue];
        for (int i = 0; i < values.length; ++i) {
            for (int k = 0; k < bytesPerValue; ++k) {
                final int shift = order == 'B' ? 8 * (bytesPerValue - 1 - k) : 8 * k;
                out[i * bytesPerValue + k] = (byte) (values[i] >>> shift);
            }
        }
        return out;
    }

    static void chunk(Bytes file, String id, byte[] data) {
        file.text(id).be32(data.length).raw(data);
        file.raw(new byte[(4 - data.length % 4) % 4]);
    }

    /** A frame of a container: its stream and the ARGB values it must decode to. */
    static final class Frame {
        byte[] stream;
        int[] argb;
    }

    static Frame frame(String tag, char order, int width, int height, int seed) {
        final int n = width * height;
        final Frame f = new Frame();
        f.argb = new int[n];
        final int[] stored = new int[n];
        for (int i = 0; i < n; ++i) {
            final int x = (i + seed) * 0x9E3779B1;
            switch (tag) {
                case "565 ":
                    stored[i] = (x >>> 13) & 0xFFFF;
                    f.argb[i] = expand565(stored[i]);
                    break;
                case "55X5":
                    stored[i] = (x >>> 13) & 0xFFFF;
                    f.argb[i] = expand55X5(stored[i]);
                    break;
                default:
                    stored[i] = x ^ 0x5A3C00FF;
                    f.argb[i] = stored[i];
            }
        }
        final int bpp = tag.equals("ARGB") ? 4 : 2;
        f.stream = pixelStream(tag, order, store(stored, bpp, order), width * bpp);
        return f;
    }

    static byte[] container(int width, int height, long[] times, Frame... frames) {
        final Bytes file = new Bytes().text("ZRPM0001").be32(width).be32(height);
        chunk(file, "NAME", "test\0".getBytes(StandardCharsets.US_ASCII));
        if (times != null) {
            final Bytes anim = new Bytes().be32(times.length).be32(1);
            for (int i = 0; i < times.length; ++i) {
                anim.be32(i).be32(times[i]);
            }
            chunk(file, "ANIM", anim.get());
        }
        for (Frame f : frames) {
            chunk(file, "BMP0", f.stream);
        }
        return file.get();
    }

    static String write(Path dir, String name, byte[] bytes) throws IOException {
        final Path p = dir.resolve(name);
        Files.write(p, bytes);
        return p.toString();
    }

    // ---- the checks ----

    static void queries(Path dir) throws IOException {
        final Frame f0 = frame("565 ", 'B', 4, 3, 1);
        final Frame f1 = frame("55X5", 'L', 4, 3, 2);
        final Frame f2 = frame("ARGB", 'B', 4, 3, 3);
        final String anim = write(dir, "anim.zrp", container(4, 3, new long[] {100, 200, 0xFFFFFFF0L}, f0, f1, f2));
        final String still = write(dir, "still.zrp", container(4, 3, null, f2));
        final byte[] header = Arrays.copyOf(container(4, 3, null), 16);
        final String sixteen = write(dir, "sixteen.zrp", header);
        final String fifteen = write(dir, "fifteen.zrp", Arrays.copyOf(header, 15));
        final String missing = dir.resolve("missing.zrp").toString();

        checkEquals(1, ZARPImage.isValidZARPFile(anim), "isValid anim");
        checkEquals(1, ZARPImage.isValidZARPFile(sixteen), "isValid 16 bytes");
        checkEquals(0, ZARPImage.isValidZARPFile(fifteen), "isValid 15 bytes");
        checkEquals(-1, ZARPImage.isValidZARPFile(missing), "isValid missing");
        checkEquals(-1, ZARPImage.isValidZARPFile(null), "isValid null");

        checkEquals(4, ZARPImage.getZARPImageWidth(anim), "width");
        checkEquals(3, ZARPImage.getZARPImageHeight(anim), "height");
        checkEquals(-1, ZARPImage.getZARPImageWidth(sixteen), "width 16 bytes");
        checkEquals(-1, ZARPImage.getZARPImageHeight(sixteen), "height 16 bytes");
        checkEquals(-1, ZARPImage.getZARPImageHeight(missing), "height missing");

        checkEquals(3, ZARPImage.getNumberOfFrames(anim), "frames anim");
        checkEquals(1, ZARPImage.getNumberOfLoops(anim), "loops anim");
        checkEquals(1, ZARPImage.getNumberOfFrames(still), "frames still");
        checkEquals(-1, ZARPImage.getNumberOfLoops(still), "loops still");
        checkEquals(1, ZARPImage.getNumberOfFrames(sixteen), "frames 16 bytes");
        checkEquals(-1, ZARPImage.getNumberOfFrames(missing), "frames missing");
        checkEquals(-1, ZARPImage.getNumberOfLoops(null), "loops null");

        checkEquals(100, ZARPImage.getZARPImageFrameTime(anim, 0), "time 0");
        checkEquals(200, ZARPImage.getZARPImageFrameTime(anim, 1), "time 1");
        checkEquals(-16, ZARPImage.getZARPImageFrameTime(anim, 2), "time 2 is the 32-bit word sign-extended");
        checkEquals(-1, ZARPImage.getZARPImageFrameTime(anim, 3), "time 3");
        checkEquals(-1, ZARPImage.getZARPImageFrameTime(anim, -1), "time -1");
        checkEquals(-1, ZARPImage.getZARPImageFrameTime(still, 0), "time still");
        checkEquals(-1, ZARPImage.getZARPImageFrameTime(missing, 0), "time missing");

        final Frame[] frames = {f0, f1, f2};
        for (int i = 0; i < 3; ++i) {
            final int[] px = new int[12];
            checkEquals(0, ZARPImage.getZARPImageFrame(anim, px, i), "frame " + i);
            check(Arrays.equals(frames[i].argb, px), "pixels of frame " + i + ": " + Arrays.toString(px));
        }
        checkEquals(0, ZARPImage.getZARPImageFrame(anim, null, 1), "frame into null array");
        final int[] shortArray = new int[5];
        checkEquals(0, ZARPImage.getZARPImageFrame(anim, shortArray, 1), "frame into short array");
        check(Arrays.equals(Arrays.copyOf(f1.argb, 5), shortArray), "short array holds the first pixels");
        final int[] longArray = new int[14];
        Arrays.fill(longArray, 77);
        checkEquals(0, ZARPImage.getZARPImageFrame(anim, longArray, 2), "frame into long array");
        check(longArray[11] == f2.argb[11] && longArray[12] == 77 && longArray[13] == 77, "long array tail untouched");
        checkEquals(-1, ZARPImage.getZARPImageFrame(anim, new int[12], -1), "frame -1");
        checkEquals(-1, ZARPImage.getZARPImageFrame(anim, new int[12], 3), "frame = count");
        checkEquals(-1, ZARPImage.getZARPImageFrame(still, new int[12], 1), "still frame 1");
        checkEquals(-1, ZARPImage.getZARPImageFrame(missing, new int[12], 0), "frame of missing file");
        checkEquals(-1, ZARPImage.getZARPImageFrame(null, new int[12], 0), "frame of null path");
        checkEquals(-1, ZARPImage.getZARPImageFrame(fifteen, new int[12], 0), "frame of 15-byte file");

        final BufferedImage image = ZARPImage.getFrameImage(anim, 1);
        check(image != null && image.getWidth() == 4 && image.getHeight() == 3, "frame image size");
        if (image != null) {
            final int[] rgb = image.getRGB(0, 0, 4, 3, null, 0, 4);
            check(Arrays.equals(f1.argb, rgb), "frame image pixels");
        }
        check(ZARPImage.getFrameImage(missing, 0) == null, "no image of a missing file");
        check(ZARPImage.getFrameImage(sixteen, 0) == null, "no image of a header without chunks");
        check(ZARPImage.getFrameImage(null, 0) == null, "no image of a null path");
        final byte[] otherMagic = container(4, 3, null, f2);
        otherMagic[7] = '2';
        check(ZARPImage.getFrameImage(write(dir, "other-magic.zrp", otherMagic), 0) == null, "no image without the magic");
        final byte[] hugeSize = container(4, 3, null, f2);
        hugeSize[8] = (byte) 0x7F;  // width 0x7F000004: more pixels than one array holds
        check(ZARPImage.getFrameImage(write(dir, "huge.zrp", hugeSize), 0) == null, "no image of an oversized picture");
        check(Arrays.equals(new long[] {100, 200, -16}, ZARPImage.getFrameTimes(anim)), "frame times");
        check(Arrays.equals(new long[] {-1}, ZARPImage.getFrameTimes(still)), "frame times of a still picture");
        check(ZARPImage.getFrameTimes(missing) == null, "no frame times of a missing file");
    }

    /** getZARPImageWidth prints "\n<path>\n"; its output goes to the process's descriptor 1, so a child VM is watched. */
    static void widthEcho(Path dir) throws IOException, InterruptedException {
        final String path = dir.resolve("echo-check.zrp").toString();
        final String java = ProcessHandle.current().info().command().orElse("java");
        final ProcessBuilder pb = new ProcessBuilder(java, "-cp", System.getProperty("java.class.path"),
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                ZARPImageTests.class.getName(), "--width", path);
        pb.redirectErrorStream(false);
        final Process p = pb.start();
        final String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        p.waitFor();
        check(out.equals("\n" + path + "\nwidth=-1\n"), "width echo, got [" + out + "]");
    }

    /** getFrameImage takes the size from the header itself, so it prints nothing (its own child VM). */
    static void frameImageIsQuiet(Path dir) throws IOException, InterruptedException {
        final Frame frame = frame("ARGB", 'B', 5, 3, 7);
        final String path = write(dir, "quiet.zrp", container(5, 3, null, new Frame[] {frame}));
        final String out = childOutput("--frame-image", path);
        check(out.equals("image=5x3\n"), "getFrameImage printed nothing, got [" + out + "]");
        final String missing = dir.resolve("no-such.zrp").toString();
        check(childOutput("--frame-image", missing).equals("image=null\n"), "no image, and no print, of a missing file");
    }

    static String childOutput(String mode, String path) throws IOException, InterruptedException {
        final String java = ProcessHandle.current().info().command().orElse("java");
        final ProcessBuilder pb = new ProcessBuilder(java, "-cp", System.getProperty("java.class.path"),
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                ZARPImageTests.class.getName(), mode, path);
        pb.redirectErrorStream(false);
        final Process p = pb.start();
        final String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        p.waitFor();
        return out;
    }

    /** Eight threads decode different frames of one animation at the same time, many times over. */
    static void concurrentDecoding(Path dir) throws IOException, InterruptedException {
        final int width = 256;  // several blocks a frame; wider frames would flood the log with width reports
        final int height = 120;
        final String[] tags = {"565 ", "55X5", "ARGB", "565 ", "55X5", "ARGB", "565 ", "ARGB"};
        final Frame[] frames = new Frame[8];
        for (int i = 0; i < 8; ++i) {
            frames[i] = frame(tags[i], i % 2 == 0 ? 'B' : 'L', width, height, 1000 * i);
        }
        final String path = write(dir, "threads.zrp", container(width, height, new long[] {1, 2, 3, 4, 5, 6, 7, 8}, frames));
        final AtomicInteger bad = new AtomicInteger();
        final CountDownLatch start = new CountDownLatch(1);
        final Thread[] threads = new Thread[8];
        for (int t = 0; t < 8; ++t) {
            final int index = t;
            threads[t] = new Thread(() -> {
                try {
                    start.await();
                } catch (InterruptedException e) {
                    return;
                }
                final int[] px = new int[width * height];
                for (int round = 0; round < 25; ++round) {
                    Arrays.fill(px, 0x12345678);
                    if (ZARPImage.getZARPImageFrame(path, px, index) != 0 || !Arrays.equals(px, frames[index].argb)) {
                        bad.incrementAndGet();
                    }
                }
            });
            threads[t].start();
        }
        start.countDown();
        for (Thread t : threads) {
            t.join();
        }
        checkEquals(0, bad.get(), "wrong frames decoded by concurrent threads");
    }

    /** The process's resident memory in kB (VmRSS of /proc/self/status), or -1 where there is none. */
    static long residentKb() {
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                if (line.startsWith("VmRSS:")) {
                    return Long.parseLong(line.replaceAll("[^0-9]", ""));
                }
            }
        } catch (IOException | NumberFormatException e) {
            return -1;
        }
        return -1;
    }

    /** A container to decode under load: its path and each frame's expected pixels. */
    static final class Loaded {
        final String path;
        final int[][] frames;

        Loaded(String path, int[][] frames) {
            this.path = path;
            this.frames = frames;
        }
    }

    /**
     * Eight threads decode frames of different containers for zarp.loadSeconds seconds (the test
     * command asks for a short run; 60 is the full one). Every pixel is checked against a
     * reference: the values computed here for containers written here, a single-threaded decode
     * before the load for containers the converter wrote. The process's resident memory must not
     * grow from the end of the warm-up (10 s, or a third of a shorter run) to the end: a leak of
     * even one frame buffer per decode would add hundreds of megabytes.
     */
    static void decodingUnderLoad(Path dir) throws IOException, InterruptedException {
        final double seconds = Double.parseDouble(System.getProperty("zarp.loadSeconds", "10"));
        final List<Loaded> loaded = new ArrayList<>();
        final String[] tags = {"565 ", "55X5", "ARGB"};
        final int[][] sizes = {{256, 200}, {200, 150}, {256, 120}, {100, 100}, {64, 480}, {1, 1}};
        for (int c = 0; c < sizes.length; ++c) {
            final int frameCount = 1 + c % 4;
            final Frame[] frames = new Frame[frameCount];
            final int[][] expected = new int[frameCount][];
            final long[] times = new long[frameCount];
            for (int i = 0; i < frameCount; ++i) {
                frames[i] = frame(tags[(c + i) % 3], (c + i) % 2 == 0 ? 'B' : 'L', sizes[c][0], sizes[c][1], 77 * c + i);
                expected[i] = frames[i].argb;
                times[i] = 40 * (i + 1);
            }
            final byte[] bytes = container(sizes[c][0], sizes[c][1], frameCount > 1 ? times : null, frames);
            loaded.add(new Loaded(write(dir, "load" + c + ".zrp", bytes), expected));
        }
        // Converted samples narrow enough not to be reported as wide rows, as another kind of container.
        final File[] converted = dir.toFile().listFiles((d, name) -> name.endsWith("-b.zrp") || name.endsWith("-l.zrp"));
        if (converted != null) {
            Arrays.sort(converted);
            for (File f : converted) {
                final String path = f.getPath();
                final int w = ZARPImage.getZARPImageWidth(path);
                final int h = ZARPImage.getZARPImageHeight(path);
                final int n = ZARPImage.getNumberOfFrames(path);
                if (w <= 0 || h <= 0 || w > 256 || n < 1 || (long) w * h > 1 << 20) {
                    continue;
                }
                final int[][] reference = new int[n][];
                boolean ok = true;
                for (int i = 0; i < n; ++i) {
                    reference[i] = new int[w * h];
                    ok &= ZARPImage.getZARPImageFrame(path, reference[i], i) == 0;
                }
                if (ok) {
                    loaded.add(new Loaded(path, reference));
                }
            }
        }

        final long warmUpMillis = (long) (1000 * Math.min(10.0, seconds / 3));
        final long endAt = System.nanoTime() + (long) (seconds * 1e9);
        final AtomicInteger bad = new AtomicInteger();
        final java.util.concurrent.atomic.AtomicLong decodes = new java.util.concurrent.atomic.AtomicLong();
        final CountDownLatch start = new CountDownLatch(1);
        final Thread[] threads = new Thread[8];
        for (int t = 0; t < threads.length; ++t) {
            final int index = t;
            threads[t] = new Thread(() -> {
                // One buffer per container, made before the clock starts, so the Java heap stays put.
                final int[][] buffers = new int[loaded.size()][];
                for (int c = 0; c < buffers.length; ++c) {
                    buffers[c] = new int[loaded.get(c).frames[0].length];
                }
                try {
                    start.await();
                } catch (InterruptedException e) {
                    return;
                }
                for (long round = index; System.nanoTime() < endAt; ++round) {
                    final int c = (int) ((round * 5 + index) % loaded.size());
                    final Loaded l = loaded.get(c);
                    final int frame = (int) ((round / loaded.size() + index) % l.frames.length);
                    final int[] px = buffers[c];
                    Arrays.fill(px, 0x12345678);
                    if (ZARPImage.getZARPImageFrame(l.path, px, frame) != 0 || !Arrays.equals(px, l.frames[frame])) {
                        bad.incrementAndGet();
                    }
                    decodes.incrementAndGet();
                }
            });
            threads[t].start();
        }
        final long startedAt = System.nanoTime();
        start.countDown();
        Thread.sleep(warmUpMillis);
        final long afterWarmUp = residentKb();
        long highest = afterWarmUp;
        while (System.nanoTime() < endAt) {
            Thread.sleep(Math.max(1, Math.min(1000, (endAt - System.nanoTime()) / 1_000_000)));
            highest = Math.max(highest, residentKb());
        }
        for (Thread t : threads) {
            t.join();
        }
        final long atEnd = residentKb();
        final double ran = (System.nanoTime() - startedAt) / 1e9;
        System.out.printf("decoding under load: %d containers, 8 threads, %.1f s, %d frames decoded, %d wrong;"
                + " resident memory %d kB after %.1f s, %d kB at the end, %d kB at most%n",
                loaded.size(), ran, decodes.get(), bad.get(), afterWarmUp, warmUpMillis / 1000.0, atEnd, highest);
        checkEquals(0, bad.get(), "frames decoded wrong under load");
        check(decodes.get() >= 8 * loaded.size(), "every thread decoded (" + decodes.get() + " frames)");
        if (System.getenv("LD_PRELOAD") != null && System.getenv("LD_PRELOAD").contains("asan")) {
            // The sanitizer holds freed memory in quarantine: resident memory grows by design.
            System.out.println("resident memory not checked under the address sanitizer");
        } else if (afterWarmUp > 0) {
            final long slackKb = 16 * 1024;
            check(atEnd <= afterWarmUp + slackKb, "resident memory grew under load from " + afterWarmUp + " kB to " + atEnd + " kB");
        }
    }

    /** Containers written by the converter: valid, sized, and every frame decodes. */
    static void convertedSamples(Path dir) throws IOException, InterruptedException {
        final String zarpconv = System.getProperty("zarp.zarpconv");
        final String samples = System.getProperty("zarp.samples");
        if (zarpconv == null || samples == null || !new File(zarpconv).canExecute()) {
            System.out.println("converter not built: converted samples not checked");
            return;
        }
        final File[] inputs = new File(samples).listFiles(File::isFile);
        if (inputs == null) {
            return;
        }
        Arrays.sort(inputs);
        for (File input : inputs) {
            for (String order : new String[] {"-b", "-l"}) {
                final String out = dir.resolve(input.getName() + order + ".zrp").toString();
                final Process p = new ProcessBuilder(zarpconv, order, "-i", input.getPath(), "-o", out)
                        .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
                if (p.waitFor() != 0 || !new File(out).isFile()) {
                    continue;  // not every sample is a picture the converter accepts
                }
                checkEquals(1, ZARPImage.isValidZARPFile(out), "converted " + out + " is a container");
                final int w = ZARPImage.getZARPImageWidth(out);
                final int h = ZARPImage.getZARPImageHeight(out);
                check(w > 0 && h > 0, "converted " + out + " has a size");
                final int n = ZARPImage.getNumberOfFrames(out);
                check(n >= 1, "converted " + out + " has frames");
                for (int i = 0; i < n && w > 0 && h > 0; ++i) {
                    checkEquals(0, ZARPImage.getZARPImageFrame(out, new int[w * h], i), "frame " + i + " of " + out);
                }
            }
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("--width")) {
            final int w = ZARPImage.getZARPImageWidth(args[1]);
            System.out.print("width=" + w + "\n");
            System.out.flush();
            return;
        }
        if (args.length == 2 && args[0].equals("--frame-image")) {
            final BufferedImage image = ZARPImage.getFrameImage(args[1], 0);
            System.out.print(image == null ? "image=null\n" : "image=" + image.getWidth() + "x" + image.getHeight() + "\n");
            System.out.flush();
            return;
        }
        final Path dir = Files.createTempDirectory("zarpread-java");
        try {
            queries(dir);
            widthEcho(dir);
            frameImageIsQuiet(dir);
            concurrentDecoding(dir);
            convertedSamples(dir);
            decodingUnderLoad(dir);
        } finally {
            try (var files = Files.list(dir)) {
                files.forEach(f -> f.toFile().delete());
            }
            Files.deleteIfExists(dir);
        }
        finish();
    }
}
