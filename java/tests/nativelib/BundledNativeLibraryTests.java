package com.tessam.nativelib;

import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import static com.tessam.testing.Checks.check;
import static com.tessam.testing.Checks.finish;

/**
 * Extraction into the native cache, without loading anything: racing extractions, a damaged cached
 * file, a cache folder open to others, and one that is a link. Arguments: a class from the jar
 * that carries the library, and the library's name. Prints "N passed, N failed".
 */
public final class BundledNativeLibraryTests {
    public static void main(String[] args) throws Exception {
        Class<?> anchor = Class.forName(args[0], false, BundledNativeLibraryTests.class.getClassLoader());
        String name = args[1];
        byte[] bundled;
        try (InputStream in = anchor.getResourceAsStream("/native/" + BundledNativeLibrary.platform() + "/"
                + System.mapLibraryName(name))) {
            bundled = in.readAllBytes();
        }
        Path scratch = Files.createTempDirectory("zarp-native-cache-test");
        Path cache = scratch.resolve("cache");
        System.setProperty(BundledNativeLibrary.CACHE_PROPERTY, cache.toString());

        // Eight extractions at once, as from eight VMs: one complete file, no temporary left.
        ExecutorService pool = Executors.newFixedThreadPool(8);
        List<Future<Path>> results = new ArrayList<>();
        for (int i = 0; i < 8; ++i) {
            results.add(pool.submit((Callable<Path>) () -> BundledNativeLibrary.extract(name, anchor)));
        }
        Set<Path> paths = new HashSet<>();
        for (Future<Path> result : results) {
            paths.add(result.get());
        }
        pool.shutdown();
        check(paths.size() == 1, "racing extractions agree on one file: " + paths);
        Path library = paths.iterator().next();
        check(Arrays.equals(bundled, Files.readAllBytes(library)), "the extracted file is the bundled library");
        check(library.getParent().getFileName().toString().matches(BundledNativeLibrary.platform() + "-[0-9a-f]{32}"),
                "the folder is named by the content hash: " + library.getParent());
        try (var files = Files.list(library.getParent())) {
            check(files.noneMatch(f -> f.getFileName().toString().endsWith(".part")), "no temporary file left");
        }
        for (Path folder : List.of(cache, library.getParent())) {
            check("rwx------".equals(PosixFilePermissions.toString(Files.getPosixFilePermissions(folder))),
                    folder + " is private");
        }

        // A damaged cached copy is replaced, not loaded.
        Files.write(library, new byte[] {1, 2, 3});
        check(BundledNativeLibrary.extract(name, anchor).equals(library)
                && Arrays.equals(bundled, Files.readAllBytes(library)), "a damaged copy is rewritten");

        // A cache folder others can enter is closed to them before use.
        Files.setPosixFilePermissions(cache, PosixFilePermissions.fromString("rwxrwxrwx"));
        BundledNativeLibrary.extract(name, anchor);
        check("rwx------".equals(PosixFilePermissions.toString(Files.getPosixFilePermissions(cache))),
                "an open cache folder is closed");

        // A cache folder that is a link is refused.
        Path elsewhere = Files.createDirectory(scratch.resolve("elsewhere"));
        Path link = Files.createSymbolicLink(scratch.resolve("link"), elsewhere);
        System.setProperty(BundledNativeLibrary.CACHE_PROPERTY, link.toString());
        try {
            BundledNativeLibrary.extract(name, anchor);
            check(false, "a linked cache folder is refused");
        } catch (java.io.IOException expected) {
            check(expected.getMessage().contains("link"), "a linked cache folder is refused: " + expected.getMessage());
        }
        try (var files = Files.list(elsewhere)) {
            check(files.findAny().isEmpty(), "nothing written through the link");
        }

        try (var walk = Files.walk(scratch)) {
            walk.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
        finish();
    }
}
