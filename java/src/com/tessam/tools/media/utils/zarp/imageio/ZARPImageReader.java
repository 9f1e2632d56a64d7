package com.tessam.tools.media.utils.zarp.imageio;

import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.Iterator;
import java.util.List;
import javax.imageio.IIOException;
import javax.imageio.ImageReadParam;
import javax.imageio.ImageReader;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.stream.ImageInputStream;

/**
 * Reads the frames of a ZARP container from any {@link ImageInputStream} as
 * {@link BufferedImage#TYPE_INT_ARGB} images. The container is read into memory once per input
 * (from the stream's position when it was set); nothing is written to disk.
 */
public final class ZARPImageReader extends ImageReader {
    private byte[] container;
    private int length;
    private ZARPContainerLayout layout;

    ZARPImageReader(ZARPImageReaderSpi spi) {
        super(spi);
    }

    @Override
    public void setInput(Object input, boolean seekForwardOnly, boolean ignoreMetadata) {
        super.setInput(input, seekForwardOnly, ignoreMetadata);
        container = null;
        length = 0;
        layout = null;
    }

    @Override
    public void reset() {
        super.reset();
        setInput(null, false, false);
    }

    @Override
    public int getNumImages(boolean allowSearch) throws IOException {
        return layout().frameCount();
    }

    @Override
    public int getWidth(int imageIndex) throws IOException {
        checkIndex(imageIndex);
        return layout.width;
    }

    @Override
    public int getHeight(int imageIndex) throws IOException {
        checkIndex(imageIndex);
        return layout.height;
    }

    @Override
    public Iterator<ImageTypeSpecifier> getImageTypes(int imageIndex) throws IOException {
        checkIndex(imageIndex);
        return List.of(ImageTypeSpecifier.createFromBufferedImageType(BufferedImage.TYPE_INT_ARGB)).iterator();
    }

    /** No stream metadata: the loop count travels with every frame's metadata. */
    @Override
    public IIOMetadata getStreamMetadata() {
        return null;
    }

    @Override
    public IIOMetadata getImageMetadata(int imageIndex) throws IOException {
        checkIndex(imageIndex);
        return new ZARPImageMetadata(layout.width, layout.height, imageIndex, layout.frameCount(), layout.loopCount(),
                layout.frameTime(imageIndex), layout.pixelFormat(imageIndex), layout.byteOrder(imageIndex));
    }

    @Override
    public BufferedImage read(int imageIndex, ImageReadParam param) throws IOException {
        checkIndex(imageIndex);
        if (!layout.frameFits(imageIndex)) {
            throw new IIOException("frame " + imageIndex + " cannot be " + layout.width + " x " + layout.height
                    + " pixels: the size is empty, too large, or more than its pixel stream can hold");
        }
        processImageStarted(imageIndex);
        final int width = layout.width;
        final int height = layout.height;
        BufferedImage image;
        if (isWholeFrame(param, width, height)) {
            image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
            decodeInto(imageIndex, ((DataBufferInt) image.getRaster().getDataBuffer()).getData());
        } else {
            int[] frame = new int[width * height];
            decodeInto(imageIndex, frame);
            image = getDestination(param, getImageTypes(imageIndex), width, height);
            Rectangle source = new Rectangle();
            Rectangle target = new Rectangle();
            computeRegions(param, width, height, image, source, target);
            int stepX = param.getSourceXSubsampling();
            int stepY = param.getSourceYSubsampling();
            for (int y = 0; y < target.height; ++y) {
                int sourceRow = (source.y + y * stepY) * width;
                for (int x = 0; x < target.width; ++x) {
                    image.setRGB(target.x + x, target.y + y, frame[sourceRow + source.x + x * stepX]);
                }
            }
        }
        processImageComplete();
        return image;
    }

    private static boolean isWholeFrame(ImageReadParam param, int width, int height) {
        if (param == null) {
            return true;
        }
        Rectangle region = param.getSourceRegion();
        return param.getDestination() == null && param.getDestinationType() == null
                && (region == null || region.equals(new Rectangle(0, 0, width, height)))
                && param.getSourceXSubsampling() == 1 && param.getSourceYSubsampling() == 1
                && param.getSubsamplingXOffset() == 0 && param.getSubsamplingYOffset() == 0
                && param.getDestinationOffset().x == 0 && param.getDestinationOffset().y == 0;
    }

    private void decodeInto(int imageIndex, int[] pixels) throws IIOException {
        int fault = ZARPFrameDecoder.decode(container, length, imageIndex, pixels);
        if (fault != 0) {
            throw new IIOException("frame " + imageIndex + " does not decode: " + ZARPFrameDecoder.faultText(fault));
        }
    }

    private void checkIndex(int imageIndex) throws IOException {
        if (imageIndex < minIndex || imageIndex >= layout().frameCount()) {
            throw new IndexOutOfBoundsException("frame " + imageIndex + " of " + layout.frameCount());
        }
    }

    private ZARPContainerLayout layout() throws IOException {
        if (layout != null) {
            return layout;
        }
        if (!(input instanceof ImageInputStream)) {
            throw new IllegalStateException("no input set");
        }
        readContainer((ImageInputStream) input);
        layout = ZARPContainerLayout.parse(container, length);
        if (layout == null) {
            throw new IIOException("not a ZARP container (it does not start with ZRPM0001)");
        }
        return layout;
    }

    /** The rest of the stream, in one array; a known length saves the copying. */
    private void readContainer(ImageInputStream stream) throws IOException {
        long known = stream.length();
        long start = stream.getStreamPosition();
        if (known >= 0 && known - start <= Integer.MAX_VALUE - 8) {
            container = new byte[(int) (known - start)];
            stream.readFully(container);
            length = container.length;
            return;
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buffer = new byte[64 * 1024];
        for (int n; (n = stream.read(buffer)) > 0; ) {
            out.write(buffer, 0, n);
        }
        container = out.toByteArray();
        length = container.length;
    }

}
