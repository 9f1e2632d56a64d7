import java.io.ByteArrayOutputStream;
import java.util.Arrays;
import java.util.zip.DataFormatException;
import java.util.zip.Inflater;

/**
 * Turns a one-frame movie into a movie of many frames that each make the player draw the whole
 * stage again: every further frame gives the lowest object (the full-stage background) a new colour
 * transform, alternately adding nothing and adding 1 to red, so no frame equals the one before.
 */
final class FrameRepeater {
    private static final int TAG_END = 0;
    private static final int TAG_SHOW_FRAME = 1;
    private static final int TAG_PLACE_OBJECT2 = 26;

    private FrameRepeater() {}

    static byte[] repeat(byte[] movie, int frames) {
        byte[] body = uncompressedBody(movie);
        int rectBits = (body[0] & 0xFF) >>> 3;
        int headerEnd = (5 + 4 * rectBits + 7) / 8 + 4;  // frame RECT, rate, frame count
        // Every tag up to the first ShowFrame, and the depth of the first object placed.
        int at = headerEnd;
        int firstShowFrame = -1;
        int backgroundDepth = -1;
        while (at + 2 <= body.length) {
            int codeAndLength = (body[at] & 0xFF) | (body[at + 1] & 0xFF) << 8;
            int code = codeAndLength >>> 6;
            int length = codeAndLength & 0x3F;
            int start = at + 2;
            if (length == 0x3F) {
                length = (body[start] & 0xFF) | (body[start + 1] & 0xFF) << 8 | (body[start + 2] & 0xFF) << 16
                        | (body[start + 3] & 0xFF) << 24;
                start += 4;
            }
            if (code == TAG_PLACE_OBJECT2 && backgroundDepth < 0) {
                backgroundDepth = (body[start + 1] & 0xFF) | (body[start + 2] & 0xFF) << 8;
            }
            if (code == TAG_SHOW_FRAME) {
                firstShowFrame = at;
                break;
            }
            if (code == TAG_END) break;
            at = start + length;
        }
        if (firstShowFrame < 0 || backgroundDepth < 0) {
            throw new IllegalArgumentException("not a one-frame movie with a placed object");
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(body, 0, headerEnd - 2);
        out.write(frames & 0xFF);
        out.write(frames >>> 8 & 0xFF);
        out.write(body, headerEnd, firstShowFrame - headerEnd);
        tag(out, TAG_SHOW_FRAME, new byte[0]);
        for (int frame = 2; frame <= frames; frame++) {
            // Move (0x01) with a colour transform (0x08) at the background's depth.
            byte[] transform = frame % 2 == 0
                    ? new byte[] {(byte) 0x89, 0x00}  // add terms in 2 bits: red +1, green, blue, alpha 0
                    : new byte[] {0x00};              // no terms
            byte[] place = new byte[3 + transform.length];
            place[0] = 0x01 | 0x08;
            place[1] = (byte) backgroundDepth;
            place[2] = (byte) (backgroundDepth >>> 8);
            System.arraycopy(transform, 0, place, 3, transform.length);
            tag(out, TAG_PLACE_OBJECT2, place);
            tag(out, TAG_SHOW_FRAME, new byte[0]);
        }
        tag(out, TAG_END, new byte[0]);
        byte[] rest = out.toByteArray();
        int length = 8 + rest.length;
        byte[] result = new byte[length];
        result[0] = 'F';
        result[1] = 'W';
        result[2] = 'S';
        result[3] = movie[3];
        for (int i = 0; i < 4; i++) result[4 + i] = (byte) (length >>> 8 * i);
        System.arraycopy(rest, 0, result, 8, rest.length);
        return result;
    }

    private static void tag(ByteArrayOutputStream out, int code, byte[] body) {
        int codeAndLength = code << 6 | body.length;  // short tags only
        out.write(codeAndLength & 0xFF);
        out.write(codeAndLength >>> 8);
        out.writeBytes(body);
    }

    private static byte[] uncompressedBody(byte[] movie) {
        if (movie[0] == 'F') return Arrays.copyOfRange(movie, 8, movie.length);
        int length = (movie[4] & 0xFF) | (movie[5] & 0xFF) << 8 | (movie[6] & 0xFF) << 16 | (movie[7] & 0xFF) << 24;
        Inflater inflater = new Inflater();
        inflater.setInput(movie, 8, movie.length - 8);
        byte[] body = new byte[length - 8];
        try {
            int got = inflater.inflate(body);
            if (got != body.length) throw new IllegalArgumentException("movie shorter than its header says");
        } catch (DataFormatException e) {
            throw new IllegalArgumentException("movie does not inflate", e);
        } finally {
            inflater.end();
        }
        return body;
    }
}
