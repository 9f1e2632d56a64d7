package com.tessam.tools.media.utils.zarp.imageio;

import javax.imageio.metadata.IIOMetadata;
import javax.imageio.metadata.IIOMetadataFormatImpl;
import javax.imageio.metadata.IIOMetadataNode;
import org.w3c.dom.Node;

/**
 * The metadata of one frame of a ZARP container (read-only).
 *
 * <p>Native format {@value #NATIVE_FORMAT}: one element of that name with the attributes
 * <pre>
 *   width, height   the picture's size in pixels
 *   frameIndex      this frame, from 0
 *   frameCount      frames in the container
 *   loopCount       the loop count stored with an animation; -1 for a still picture
 *   frameTime       this frame's stored time; -1 when the container stores none
 *   pixelFormat     the stored pixel format: "565 ", "55X5" or "ARGB"
 *   byteOrder       "big" or "little", the stored order of the pixel values
 * </pre>
 * In the standard tree ({@code javax_imageio_1.0}) the frame is 8-bit RGBA with non-premultiplied
 * alpha; the compression is lossless only for "ARGB" frames (the 16-bit formats are dithered).
 * The standard tree has no place for animation timing, so the frame time and loop count appear
 * there as Text entries with the keywords "FrameTime" and "LoopCount".
 */
public final class ZARPImageMetadata extends IIOMetadata {
    public static final String NATIVE_FORMAT = "com_tessam_zarp_image_1.0";

    private final int width;
    private final int height;
    private final int frameIndex;
    private final int frameCount;
    private final int loopCount;
    private final long frameTime;
    private final String pixelFormat;
    private final String byteOrder;

    ZARPImageMetadata(int width, int height, int frameIndex, int frameCount, int loopCount, long frameTime,
                      String pixelFormat, String byteOrder) {
        super(true, NATIVE_FORMAT, ZARPMetadataFormat.class.getName(), null, null);
        this.width = width;
        this.height = height;
        this.frameIndex = frameIndex;
        this.frameCount = frameCount;
        this.loopCount = loopCount;
        this.frameTime = frameTime;
        this.pixelFormat = pixelFormat;
        this.byteOrder = byteOrder;
    }

    @Override
    public boolean isReadOnly() {
        return true;
    }

    @Override
    public Node getAsTree(String formatName) {
        if (NATIVE_FORMAT.equals(formatName)) {
            IIOMetadataNode root = new IIOMetadataNode(NATIVE_FORMAT);
            root.setAttribute("width", Integer.toString(width));
            root.setAttribute("height", Integer.toString(height));
            root.setAttribute("frameIndex", Integer.toString(frameIndex));
            root.setAttribute("frameCount", Integer.toString(frameCount));
            root.setAttribute("loopCount", Integer.toString(loopCount));
            root.setAttribute("frameTime", Long.toString(frameTime));
            root.setAttribute("pixelFormat", pixelFormat);
            root.setAttribute("byteOrder", byteOrder);
            return root;
        }
        if (IIOMetadataFormatImpl.standardMetadataFormatName.equals(formatName)) {
            return getStandardTree();
        }
        throw new IllegalArgumentException("unknown metadata format " + formatName);
    }

    @Override
    protected IIOMetadataNode getStandardChromaNode() {
        IIOMetadataNode chroma = new IIOMetadataNode("Chroma");
        chroma.appendChild(node("ColorSpaceType", "name", "RGB"));
        chroma.appendChild(node("NumChannels", "value", "4"));
        chroma.appendChild(node("BlackIsZero", "value", "TRUE"));
        return chroma;
    }

    @Override
    protected IIOMetadataNode getStandardCompressionNode() {
        IIOMetadataNode compression = new IIOMetadataNode("Compression");
        compression.appendChild(node("CompressionTypeName", "value", "ZARP LZ77"));
        compression.appendChild(node("Lossless", "value", "ARGB".equals(pixelFormat) ? "TRUE" : "FALSE"));
        compression.appendChild(node("NumProgressiveScans", "value", "1"));
        return compression;
    }

    @Override
    protected IIOMetadataNode getStandardDataNode() {
        IIOMetadataNode data = new IIOMetadataNode("Data");
        data.appendChild(node("PlanarConfiguration", "value", "PixelInterleaved"));
        data.appendChild(node("SampleFormat", "value", "UnsignedIntegral"));
        data.appendChild(node("BitsPerSample", "value", "8 8 8 8"));
        return data;
    }

    @Override
    protected IIOMetadataNode getStandardDimensionNode() {
        IIOMetadataNode dimension = new IIOMetadataNode("Dimension");
        dimension.appendChild(node("ImageOrientation", "value", "Normal"));
        return dimension;
    }

    @Override
    protected IIOMetadataNode getStandardTransparencyNode() {
        IIOMetadataNode transparency = new IIOMetadataNode("Transparency");
        transparency.appendChild(node("Alpha", "value", "nonpremultiplied"));
        return transparency;
    }

    @Override
    protected IIOMetadataNode getStandardTextNode() {
        IIOMetadataNode text = new IIOMetadataNode("Text");
        text.appendChild(textEntry("FrameTime", Long.toString(frameTime)));
        text.appendChild(textEntry("LoopCount", Integer.toString(loopCount)));
        return text;
    }

    @Override
    public void mergeTree(String formatName, Node root) {
        throw new IllegalStateException("ZARP metadata is read-only");
    }

    @Override
    public void reset() {
        throw new IllegalStateException("ZARP metadata is read-only");
    }

    private static IIOMetadataNode node(String name, String attribute, String value) {
        IIOMetadataNode node = new IIOMetadataNode(name);
        node.setAttribute(attribute, value);
        return node;
    }

    private static IIOMetadataNode textEntry(String keyword, String value) {
        IIOMetadataNode entry = new IIOMetadataNode("TextEntry");
        entry.setAttribute("keyword", keyword);
        entry.setAttribute("value", value);
        return entry;
    }
}
