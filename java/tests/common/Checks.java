package com.tessam.testing;

/**
 * The tally of the Java test programs, which run as plain programs so that their class path holds
 * only the jars under test: each check counts as passed or failed, a failure prints "FAILED: "
 * and what was checked, and finish() prints "N passed, N failed" and exits non-zero on any failure.
 */
public final class Checks {
    private static int passed;
    private static int failed;

    private Checks() {}

    public static synchronized void check(boolean ok, String what) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            System.out.println("FAILED: " + what);
        }
    }

    public static void checkEquals(long expected, long actual, String what) {
        check(expected == actual, what + ": expected " + expected + ", got " + actual);
    }

    public static void checkEquals(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected " + expected + ", got " + actual);
    }

    public static synchronized void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
