package com.tessam.flashlite;

import java.awt.event.KeyEvent;

/**
 * Java's key codes as the movie's Key class knows them: Windows virtual-key codes. Letters, digits,
 * arrows, function keys, the keypad and most control keys share their numbers with Java's; the
 * others are translated here, and a key the movie has no code for becomes 0.
 */
final class MovieKeys {
    private MovieKeys() {
    }

    static int code(int javaKeyCode) {
        if (javaKeyCode >= KeyEvent.VK_A && javaKeyCode <= KeyEvent.VK_Z
                || javaKeyCode >= KeyEvent.VK_0 && javaKeyCode <= KeyEvent.VK_9
                || javaKeyCode >= KeyEvent.VK_F1 && javaKeyCode <= KeyEvent.VK_F12
                || javaKeyCode >= KeyEvent.VK_NUMPAD0 && javaKeyCode <= KeyEvent.VK_DIVIDE
                || javaKeyCode >= KeyEvent.VK_PAGE_UP && javaKeyCode <= KeyEvent.VK_DOWN) {
            return javaKeyCode;
        }
        switch (javaKeyCode) {
            case KeyEvent.VK_BACK_SPACE:
            case KeyEvent.VK_TAB:
            case KeyEvent.VK_SHIFT:
            case KeyEvent.VK_CONTROL:
            case KeyEvent.VK_ALT:
            case KeyEvent.VK_PAUSE:
            case KeyEvent.VK_CAPS_LOCK:
            case KeyEvent.VK_ESCAPE:
            case KeyEvent.VK_SPACE:
            case KeyEvent.VK_NUM_LOCK:
            case KeyEvent.VK_SCROLL_LOCK:
            case KeyEvent.VK_BACK_QUOTE:
            case KeyEvent.VK_QUOTE:
                return javaKeyCode;
            case KeyEvent.VK_ENTER:
                return 13;
            case KeyEvent.VK_KP_LEFT:
                return KeyEvent.VK_LEFT;
            case KeyEvent.VK_KP_UP:
                return KeyEvent.VK_UP;
            case KeyEvent.VK_KP_RIGHT:
                return KeyEvent.VK_RIGHT;
            case KeyEvent.VK_KP_DOWN:
                return KeyEvent.VK_DOWN;
            case KeyEvent.VK_DELETE:
                return 46;
            case KeyEvent.VK_INSERT:
                return 45;
            case KeyEvent.VK_PRINTSCREEN:
                return 44;
            case KeyEvent.VK_WINDOWS:
                return 91;
            case KeyEvent.VK_CONTEXT_MENU:
                return 93;
            case KeyEvent.VK_SEMICOLON:
                return 186;
            case KeyEvent.VK_EQUALS:
                return 187;
            case KeyEvent.VK_COMMA:
                return 188;
            case KeyEvent.VK_MINUS:
                return 189;
            case KeyEvent.VK_PERIOD:
                return 190;
            case KeyEvent.VK_SLASH:
                return 191;
            case KeyEvent.VK_OPEN_BRACKET:
                return 219;
            case KeyEvent.VK_BACK_SLASH:
                return 220;
            case KeyEvent.VK_CLOSE_BRACKET:
                return 221;
            default:
                return 0;
        }
    }

    /** The character typed as the movie reads it: Enter is a carriage return; none is 0. */
    static int character(int javaKeyCode, char keyChar) {
        if (javaKeyCode == KeyEvent.VK_ENTER) {
            return 13;
        }
        return keyChar == KeyEvent.CHAR_UNDEFINED ? 0 : keyChar;
    }
}
