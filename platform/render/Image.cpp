/*
 * Builds Image pixels and reads and writes them through Row, and converts between Image and PNG
 * with libpng's simplified png_image calls. Pixel and SetPixel do no bounds check, so callers test
 * with Contains first. DecodePng and EncodePng empty their output before anything else and fill it
 * only on success, so a false return always leaves it empty.
 */
#include "platform/render/Image.h"

#include <png.h>

namespace platform {

Image::Image(int width, int height, Rgba fill) {
    // A zero or negative side returns here with the members at their defaults, giving a 0 x 0
    // image.
    if (width <= 0 || height <= 0) {
        return;
    }
    m_width = width;
    m_height = height;
    // The product is formed in size_t so a large image does not overflow int.
    m_pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = fill.r;
        m_pixels[i + 1] = fill.g;
        m_pixels[i + 2] = fill.b;
        m_pixels[i + 3] = fill.a;
    }
}

Rgba Image::Pixel(int x, int y) const {
    // Row(y) plus 4 bytes per pixel: x 2, y 1 in a 10-wide image is byte 40 + 8 = 48.
    const uint8_t* p = Row(y) + static_cast<size_t>(x) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

void Image::SetPixel(int x, int y, Rgba c) {
    uint8_t* p = Row(y) + static_cast<size_t>(x) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

bool DecodePng(std::span<const unsigned char> png, Image& out) {
    out = Image();
    if (png.empty()) {
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        png_image_free(&image);
        return false;
    }
    // The sides come from the header alone, so oversized pictures are refused before any pixel
    // buffer exists.
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(kMaxPngSide) ||
        image.height > static_cast<png_uint_32>(kMaxPngSide)) {
        png_image_free(&image);
        return false;
    }
    // Set after the header is read, so finish_read converts any colour type and depth to 8-bit
    // RGBA.
    image.format = PNG_FORMAT_RGBA;
    Image decoded(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, decoded.Data(), static_cast<png_int_32>(decoded.Stride()),
                               nullptr)) {
        png_image_free(&image);
        return false;
    }
    out = std::move(decoded);
    return true;
}

bool EncodePng(const Image& image, std::string& png) {
    png.clear();
    if (image.Empty()) {
        return false;
    }
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(image.Width());
    info.height = static_cast<png_uint_32>(image.Height());
    info.format = PNG_FORMAT_RGBA;
    const auto stride = static_cast<png_int_32>(image.Stride());
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&info, nullptr, &size, 0, image.Data(), stride, nullptr)) {
        png_image_free(&info);
        return false;
    }
    // The buffer takes the measured size; the second call may report fewer bytes, hence the resize
    // after it.
    png.resize(size);
    if (!png_image_write_to_memory(&info, png.data(), &size, 0, image.Data(), stride, nullptr)) {
        png_image_free(&info);
        png.clear();
        return false;
    }
    png.resize(size);
    return true;
}

}  // namespace platform
