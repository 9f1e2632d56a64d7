package com.tessam.flashlite.freehep;

import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics2D;
import java.io.ByteArrayOutputStream;
import java.util.function.Consumer;
import org.freehep.graphicsbase.util.UserProperties;
import org.freehep.graphicsio.AbstractVectorGraphicsIO;
import org.freehep.graphicsio.ImageConstants;
import org.freehep.graphicsio.swf.SWFGraphics2D;

/**
 * Records Java2D drawing as a one-frame movie with FreeHEP's SWF writer, a third party that knows
 * nothing of our player. The stage is width x height pixels (the writer stores it in twips).
 */
public final class FreeHepRecorder {
    private FreeHepRecorder() {}

    /** The recorded movie: an opaque white background, then whatever scene draws. */
    public static byte[] record(int width, int height, Consumer<Graphics2D> scene) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        SWFGraphics2D graphics = new SWFGraphics2D(out, new Dimension(width, height));
        UserProperties properties = new UserProperties();
        // Text as outlines: glyphs become shapes rather than fonts.
        properties.setProperty(AbstractVectorGraphicsIO.TEXT_AS_SHAPES, true);
        // A white background rectangle is part of the movie, so no player default is assumed.
        properties.setProperty(SWFGraphics2D.TRANSPARENT, false);
        properties.setProperty(SWFGraphics2D.BACKGROUND, true);
        properties.setProperty(SWFGraphics2D.BACKGROUND_COLOR, Color.WHITE);
        // Lossless bitmaps: JPEG would blur the comparison.
        properties.setProperty(SWFGraphics2D.WRITE_IMAGES_AS, ImageConstants.ZLIB);
        graphics.setProperties(properties);
        graphics.startExport();
        scene.accept(graphics);
        graphics.endExport();
        return out.toByteArray();
    }
}
