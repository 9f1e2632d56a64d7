package com.tessam.nativelib;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * Loads a native library that a jar carries under {@code native/<platform>/}, for example
 * {@code native/linux-x86_64/libzarpread.so}.
 *
 * <p>The normal library path ({@code java.library.path}, then the dynamic loader's own search) is
 * tried first, so an installed library wins. Otherwise the library, together with the companion
 * libraries it opens at run time, is copied out of the jar into a private per-user cache folder
 * and loaded from there:
 * <ul>
 *   <li>the folder is {@code $XDG_CACHE_HOME/zarp/native} (or {@code ~/.cache/zarp/native}), or the
 *       system property {@code zarp.native.cache}; it is created with mode 0700 and refused when it is
 *       a link, belongs to another user or is open to others;</li>
 *   <li>each set of libraries goes into a sub-folder named by the SHA-256 of its contents, so two
 *       versions never share files and companions keep the names their loaders ask for;</li>
 *   <li>each file is written under a temporary name and renamed into place, so two VMs extracting
 *       at once both end with complete files; files already there are used only when their
 *       contents match.</li>
 * </ul>
 */
public final class BundledNativeLibrary {
    /** System property naming the cache folder instead of the per-user default. */
    public static final String CACHE_PROPERTY = "zarp.native.cache";

    private static final Set<PosixFilePermission> OWNER_ONLY = PosixFilePermissions.fromString("rwx------");

    private BundledNativeLibrary() {
    }

    /**
     * Loads library {@code name} (as for {@link System#loadLibrary}) from the library path, or from
     * the jar that holds {@code anchor}, with the named companion libraries extracted beside it.
     *
     * @throws UnsatisfiedLinkError when neither works; the message gives both reasons
     */
    public static synchronized void load(String name, Class<?> anchor, String... companions) {
        try {
            System.loadLibrary(name);
            return;
        } catch (UnsatisfiedLinkError notOnPath) {
            try {
                System.load(extract(name, anchor, companions).toString());
            } catch (IOException | RuntimeException | UnsatisfiedLinkError failure) {
                UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load " + name + ": not on the library path ("
                        + notOnPath.getMessage() + "), and from the jar: " + failure);
                error.initCause(failure);
                throw error;
            }
        }
    }

    /** The platform folder inside the jar, such as {@code linux-x86_64}. */
    public static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase();
        String arch = System.getProperty("os.arch", "").toLowerCase();
        if (os.startsWith("linux")) {
            os = "linux";
        }
        if (arch.equals("amd64") || arch.equals("x86_64")) {
            arch = "x86_64";
        } else if (arch.equals("aarch64") || arch.equals("arm64")) {
            arch = "aarch64";
        }
        return os + "-" + arch;
    }

    /** The per-user cache folder for extracted libraries (not created here). */
    public static Path cacheFolder() {
        String configured = System.getProperty(CACHE_PROPERTY);
        if (configured != null && !configured.isEmpty()) {
            return Paths.get(configured);
        }
        String xdg = System.getenv("XDG_CACHE_HOME");
        Path base = xdg != null && xdg.startsWith("/") ? Paths.get(xdg) : Paths.get(System.getProperty("user.home"), ".cache");
        return base.resolve("zarp").resolve("native");
    }

    /** Extracts the library and its companions; gives the path of the library itself. */
    static Path extract(String name, Class<?> anchor, String... companions) throws IOException {
        List<String> files = new ArrayList<>();
        files.add(System.mapLibraryName(name));
        for (String companion : companions) {
            files.add(companion);
        }
        List<byte[]> contents = new ArrayList<>();
        MessageDigest setDigest = sha256();
        for (String file : files) {
            byte[] bytes = resource(anchor, file);
            contents.add(bytes);
            setDigest.update(file.getBytes(java.nio.charset.StandardCharsets.UTF_8));
            setDigest.update((byte) 0);
            setDigest.update(sha256().digest(bytes));
        }
        Path root = privateFolder(cacheFolder());
        Path set = privateFolder(root.resolve(platform() + "-" + hex(setDigest.digest(), 16)));
        for (int i = 0; i < files.size(); ++i) {
            place(set, files.get(i), contents.get(i));
        }
        return set.resolve(files.get(0));
    }

    private static byte[] resource(Class<?> anchor, String file) throws IOException {
        String path = "/native/" + platform() + "/" + file;
        try (InputStream in = anchor.getResourceAsStream(path)) {
            if (in == null) {
                throw new IOException("the jar has no " + path.substring(1));
            }
            return in.readAllBytes();
        }
    }

    /** Creates the folder (and its parents) when missing; insists that it is ours alone. */
    private static Path privateFolder(Path folder) throws IOException {
        if (!Files.exists(folder, LinkOption.NOFOLLOW_LINKS)) {
            Files.createDirectories(folder.getParent());
            try {
                Files.createDirectory(folder, PosixFilePermissions.asFileAttribute(OWNER_ONLY));
            } catch (FileAlreadyExistsException raced) {
                // Another VM made it first; checked below like any existing folder.
            }
        }
        if (!Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS)) {
            throw new IOException(folder + " is not a folder (or is a link)");
        }
        UserPrincipal owner = Files.getOwner(folder, LinkOption.NOFOLLOW_LINKS);
        UserPrincipal me = currentUser(folder);
        if (!owner.equals(me)) {
            throw new IOException(folder + " belongs to " + owner.getName() + ", not to " + me.getName());
        }
        Set<PosixFilePermission> mode = Files.getPosixFilePermissions(folder, LinkOption.NOFOLLOW_LINKS);
        if (!mode.equals(OWNER_ONLY)) {
            // Created by us through a umask or by an older run: tighten it rather than trust it.
            Files.setPosixFilePermissions(folder, OWNER_ONLY);
        }
        return folder;
    }

    private static UserPrincipal currentUser(Path near) throws IOException {
        return near.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName(System.getProperty("user.name"));
    }

    /** Puts the bytes at folder/file unless an identical file is there already. */
    private static void place(Path folder, String file, byte[] bytes) throws IOException {
        Path target = folder.resolve(file);
        if (Files.isRegularFile(target, LinkOption.NOFOLLOW_LINKS)
                && MessageDigest.isEqual(sha256().digest(Files.readAllBytes(target)), sha256().digest(bytes))) {
            return;
        }
        Path temporary = Files.createTempFile(folder, "." + file + ".", ".part",
                PosixFilePermissions.asFileAttribute(EnumSet.of(PosixFilePermission.OWNER_READ,
                        PosixFilePermission.OWNER_WRITE, PosixFilePermission.OWNER_EXECUTE)));
        try {
            Files.write(temporary, bytes);
            try {
                Files.move(temporary, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            } catch (AtomicMoveNotSupportedException notAtomic) {
                Files.move(temporary, target, StandardCopyOption.REPLACE_EXISTING);
            }
        } finally {
            Files.deleteIfExists(temporary);
        }
    }

    private static MessageDigest sha256() {
        try {
            return MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException everyJavaHasIt) {
            throw new IllegalStateException(everyJavaHasIt);
        }
    }

    private static String hex(byte[] bytes, int count) {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < count && i < bytes.length; ++i) {
            text.append(String.format("%02x", bytes[i] & 0xFF));
        }
        return text.toString();
    }
}
