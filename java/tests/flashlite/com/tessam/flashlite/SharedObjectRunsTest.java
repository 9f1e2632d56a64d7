package com.tessam.flashlite;

import static java.nio.charset.StandardCharsets.UTF_8;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A movie that counts its own runs in a shared object (zarp.test.counterMovie), played by three
 * FlashBufferedImage instances one after another, each in a VM of its own, against one fresh store
 * folder. Each run shows its count as a colour and traces it.
 */
class SharedObjectRunsTest {
    private static final int WIDTH = 40;
    private static final int HEIGHT = 30;
    // Enough for the stored data to arrive, the count to be flushed and the write to be answered.
    private static final int STEPS = 30;

    /** The colour the movie fills its stage with after counting to count. */
    private static int colourOf(int count) {
        return 0x000080 + count * 0x400000;
    }

    private static String classPathOf(Class<?> c) throws Exception {
        return Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    @Test
    void threeRunsAgainstOneStoreCountOneTwoThree(@TempDir Path folder) throws Exception {
        String movie = System.getProperty("zarp.test.counterMovie");
        Path store = folder.resolve("store");
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        String classPath = classPathOf(SharedObjectRun.class) + File.pathSeparator + classPathOf(FlashBufferedImage.class);
        for (int run = 1; run <= 3; run++) {
            Path trace = folder.resolve("trace-" + run + ".txt");
            ProcessBuilder builder = new ProcessBuilder(java, "-Djava.awt.headless=true",
                    "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp", classPath,
                    SharedObjectRun.class.getName(), movie, Integer.toString(WIDTH), Integer.toString(HEIGHT),
                    Integer.toString(STEPS));
            builder.environment().put("ZARP_SHARED_OBJECTS_DIR", store.toString());
            builder.environment().put("ZARP_PLAYER_TRACE", trace.toString());
            builder.redirectErrorStream(true);
            Process process = builder.start();
            String output = new String(process.getInputStream().readAllBytes(), UTF_8).trim();
            assertTrue(process.waitFor(120, TimeUnit.SECONDS), "run " + run + " did not end");
            assertEquals(0, process.exitValue(), "run " + run + ": " + output);
            List<String> lines = output.lines().toList();
            assertEquals(String.format("%06x", colourOf(run)), lines.get(lines.size() - 1), "run " + run + ": " + output);
            assertEquals(List.of("count " + run), Files.readAllLines(trace, UTF_8), "run " + run);
        }
        // The count was kept in the store folder the runs were given.
        try (var files = Files.walk(store)) {
            assertTrue(files.anyMatch(p -> p.getFileName().toString().equals("runs")), "no object named runs in " + store);
        }
    }
}
