package com.tessam.tools.media.utils.zarp.imageio;

import java.io.IOException;
import java.util.Locale;
import javax.imageio.ImageReader;
import javax.imageio.spi.ImageReaderSpi;
import javax.imageio.stream.ImageInputStream;

/**
 * Makes ZARP containers known to ImageIO: format name "zarp", suffix "zrp", MIME type
 * {@value #MIME_TYPE}. Registered through {@code META-INF/services/javax.imageio.spi.ImageReaderSpi}.
 */
public final class ZARPImageReaderSpi extends ImageReaderSpi {
    public static final String MIME_TYPE = "image/x-zarp";

    public ZARPImageReaderSpi() {
        super("Tessam", "1.0",
                new String[] {"zarp", "ZARP"},
                new String[] {"zrp"},
                new String[] {MIME_TYPE},
                ZARPImageReader.class.getName(),
                new Class<?>[] {ImageInputStream.class},
                null,
                false, null, null, null, null,
                false, ZARPImageMetadata.NATIVE_FORMAT, ZARPMetadataFormat.class.getName(), null, null);
    }

    /** Sniffs the magic "ZRPM0001" and leaves the stream where it was. */
    @Override
    public boolean canDecodeInput(Object source) throws IOException {
        if (!(source instanceof ImageInputStream)) {
            return false;
        }
        ImageInputStream stream = (ImageInputStream) source;
        byte[] head = new byte[ZARPContainerLayout.MAGIC.length];
        stream.mark();
        try {
            int got = 0;
            while (got < head.length) {
                int n = stream.read(head, got, head.length - got);
                if (n < 0) {
                    return false;
                }
                got += n;
            }
            return ZARPContainerLayout.hasMagic(head, got);
        } finally {
            stream.reset();
        }
    }

    @Override
    public ImageReader createReaderInstance(Object extension) {
        return new ZARPImageReader(this);
    }

    @Override
    public String getDescription(Locale locale) {
        return "ZARP still and animated picture container";
    }
}
