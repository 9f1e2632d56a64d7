package com.tessam.flashlite;

/** The substitute player's test control, reached through libanimhost_testcontrol.so. */
final class PlayerTestControl {
    static {
        System.loadLibrary("animhost_testcontrol");
    }

    static final int OP_PLAYER_LOAD_MOVIE = 6;
    static final int OP_PLAYER_ADVANCE = 12;
    static final int TABLE_MEMORY = 1;
    static final int MEMORY_SET_SLOW_FRAME_INTERVAL = 3;
    static final int TABLE_ERROR = 8;
    static final int ERROR_REPORT = 0;
    static final int[] INPUT_OPERATIONS = {25, 26, 27, 28};  // mouse move, button, wheel, key

    private PlayerTestControl() {}

    static native void reset();

    /** Players created from now on lack the operation in that slot. */
    static native void setOperationMissing(int slot, boolean missing);

    static native void setFrameBufferRefused(boolean refused);

    /** The newest player calls host callback (table, slot) with args at its next call of operation. */
    static native boolean queueHostCall(int operation, int table, int slot, long[] args);

    static native int livePlayerCount();

    static native String[] events();
}
