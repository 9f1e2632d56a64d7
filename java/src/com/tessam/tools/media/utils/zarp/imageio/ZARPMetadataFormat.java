package com.tessam.tools.media.utils.zarp.imageio;

import javax.imageio.ImageTypeSpecifier;
import javax.imageio.metadata.IIOMetadataFormat;
import javax.imageio.metadata.IIOMetadataFormatImpl;

/** The description of the native metadata format {@value ZARPImageMetadata#NATIVE_FORMAT}. */
public final class ZARPMetadataFormat extends IIOMetadataFormatImpl {
    private static final ZARPMetadataFormat INSTANCE = new ZARPMetadataFormat();

    private ZARPMetadataFormat() {
        super(ZARPImageMetadata.NATIVE_FORMAT, CHILD_POLICY_EMPTY);
        String root = ZARPImageMetadata.NATIVE_FORMAT;
        for (String name : new String[] {"width", "height", "frameIndex", "frameCount"}) {
            addAttribute(root, name, DATATYPE_INTEGER, true, null, "0", null, true, true);
        }
        addAttribute(root, "loopCount", DATATYPE_INTEGER, true, null);
        addAttribute(root, "frameTime", DATATYPE_INTEGER, true, null);
        addAttribute(root, "pixelFormat", DATATYPE_STRING, true, null, java.util.List.of("565 ", "55X5", "ARGB", ""));
        addAttribute(root, "byteOrder", DATATYPE_STRING, true, null, java.util.List.of("big", "little", ""));
    }

    /** The one instance, as {@link javax.imageio.metadata.IIOMetadata#getMetadataFormat} looks it up. */
    public static IIOMetadataFormat getInstance() {
        return INSTANCE;
    }

    @Override
    public boolean canNodeAppear(String elementName, ImageTypeSpecifier imageType) {
        return ZARPImageMetadata.NATIVE_FORMAT.equals(elementName);
    }
}
