// Image files: PNG through libpng's simplified API, JPEG decoded by libyuv's MJPEG decoder and
// written by libjpeg, raw YUV, Y4M and PGM.

#include "images/image_files.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <libyuv/convert.h>

namespace zevcam::tool {
namespace {

// Larger pictures than this (in pixels) are refused rather than allocated: 16384 x 16384.
constexpr uint64_t kMaxPixels = uint64_t{16384} * 16384;

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// libjpeg reports errors through a callback that must not return: it jumps back here.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

bool parsePositive(std::string_view text, int32_t& out) {
    if (text.empty() || text.size() > 9) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v <= 0) return false;
    out = v;
    return true;
}

// The header of a binary greyscale picture.
std::string pgmHeaderLine(int32_t width, int32_t height) {
    return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

}  // namespace

const char* imageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::kPng:
            return "png";
        case ImageKind::kJpeg:
            return "jpeg";
        case ImageKind::kYuv:
            return "yuv";
        case ImageKind::kY4m:
            return "y4m";
        case ImageKind::kPgm:
            return "pgm";
    }
    return "";
}

std::optional<ImageKind> imageKindForPath(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "png") return ImageKind::kPng;
    if (ext == "jpg" || ext == "jpeg") return ImageKind::kJpeg;
    if (ext == "yuv") return ImageKind::kYuv;
    if (ext == "y4m") return ImageKind::kY4m;
    if (ext == "pgm") return ImageKind::kPgm;
    return std::nullopt;
}

std::optional<RgbaPicture> decodePng(std::string_view data, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        error = std::string("not a PNG picture: ") + image.message;
        return std::nullopt;
    }
    if (image.width == 0 || image.height == 0 || uint64_t{image.width} * image.height > kMaxPixels) {
        error = "a PNG picture of " + std::to_string(image.width) + "x" +
                std::to_string(image.height) + " pixels is not taken (at most 16384x16384)";
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaPicture picture;
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        error = std::string("damaged PNG picture: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

RgbPicture withoutAlpha(const RgbaPicture& picture) {
    RgbPicture out;
    out.width = picture.width;
    out.height = picture.height;
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    out.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&out.rgb[i * 3], &picture.rgba[i * 4], 3);
    return out;
}

std::optional<std::string> encodePng(const uint8_t* pixels, int32_t width, int32_t height,
                                     int channels, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 1   ? PNG_FORMAT_GRAY
                   : channels == 3 ? PNG_FORMAT_RGB
                                   : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) {
        error = std::string("cannot encode a PNG picture: ") + image.message;
        return std::nullopt;
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) {
        error = std::string("cannot encode a PNG picture: ") + image.message;
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

std::optional<YuvImage> decodeJpeg(std::string_view data, std::string& error) {
    const auto* sample = reinterpret_cast<const uint8_t*>(data.data());
    int width = 0;
    int height = 0;
    if (libyuv::MJPGSize(sample, data.size(), &width, &height) != 0 || width <= 0 || height <= 0) {
        error = "not a JPEG picture libyuv can decode";
        return std::nullopt;
    }
    if (uint64_t(width) * uint64_t(height) > kMaxPixels) {
        error = "a JPEG picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is not taken (at most 16384x16384)";
        return std::nullopt;
    }
    if (width < 2 || height < 2) {
        error = "a JPEG picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is too small for a 4:2:0 frame";
        return std::nullopt;
    }
    // Decoded at its own size (chroma rounded up), then cropped to even sides.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(width) * height);
    std::vector<uint8_t> u(static_cast<size_t>(cw) * ch);
    std::vector<uint8_t> v(u.size());
    if (libyuv::MJPGToI420(sample, data.size(), y.data(), width, u.data(), cw, v.data(), cw, width,
                           height, width, height) != 0) {
        error = "damaged JPEG picture (libyuv's decoder refused it)";
        return std::nullopt;
    }
    const int32_t w = width & ~1;
    const int32_t h = height & ~1;
    YuvImage image = YuvImage::filled(w, h, watermark::kFormatPlanar, ColourRange::kFull, 0);
    uint8_t* dy = image.bytes.data();
    uint8_t* du = dy + image.lumaBytes();
    uint8_t* dv = du + image.lumaBytes() / 4;
    for (int32_t r = 0; r < h; ++r) {
        std::memcpy(dy + static_cast<size_t>(r) * w, y.data() + static_cast<size_t>(r) * width,
                    static_cast<size_t>(w));
    }
    for (int32_t r = 0; r < h / 2; ++r) {
        std::memcpy(du + static_cast<size_t>(r) * (w / 2), u.data() + static_cast<size_t>(r) * cw,
                    static_cast<size_t>(w / 2));
        std::memcpy(dv + static_cast<size_t>(r) * (w / 2), v.data() + static_cast<size_t>(r) * cw,
                    static_cast<size_t>(w / 2));
    }
    return image;
}

std::optional<std::string> encodeJpeg(const RgbPicture& picture, int quality, std::string& error) {
    jpeg_compress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Everything the jump may skip over lives above it; libjpeg owns `buffer` until destroyed.
    if (setjmp(jerr.back) != 0) {
        error = std::string("cannot encode a JPEG picture: ") + jerr.message;
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // 4:2:0, as the frame itself is.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&info, TRUE);
    const size_t pitch = static_cast<size_t>(picture.width) * 3;
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(picture.rgb.data() + info.next_scanline * pitch);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::optional<std::string> encodeImage(const YuvImage& image, ImageKind kind, std::string& error) {
    switch (kind) {
        case ImageKind::kPng: {
            const RgbPicture rgb = rgbFromYuv(image);
            return encodePng(rgb.rgb.data(), rgb.width, rgb.height, 3, error);
        }
        case ImageKind::kJpeg:
            return encodeJpeg(rgbFromYuv(image), 95, error);
        case ImageKind::kYuv:
            return std::string(reinterpret_cast<const char*>(image.bytes.data()),
                               image.bytes.size());
        case ImageKind::kPgm:
            return pgmHeaderLine(image.width, image.height) +
                   std::string(reinterpret_cast<const char*>(image.luma()), image.lumaBytes());
        case ImageKind::kY4m:
            break;
    }
    error = "a Y4M stream is written frame by frame";
    return std::nullopt;
}

std::optional<YuvImage> frameFromPicture(ImageKind kind, std::string_view data, int32_t format,
                                         bool& cropped, std::string& error) {
    cropped = false;
    if (kind == ImageKind::kJpeg) {
        // The decoder crops to even itself; tell from the header whether it had to.
        int width = 0;
        int height = 0;
        libyuv::MJPGSize(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &width,
                         &height);
        std::optional<YuvImage> frame = decodeJpeg(data, error);
        if (!frame) return std::nullopt;
        cropped = frame->width != width || frame->height != height;
        return withLayout(*frame, format);
    }
    if (kind != ImageKind::kPng) {
        error = std::string("a ") + imageKindName(kind) + " file is no picture";
        return std::nullopt;
    }
    std::optional<RgbaPicture> png = decodePng(data, error);
    if (!png) return std::nullopt;
    if (png->width < 2 || png->height < 2) {
        error = "a PNG picture of " + std::to_string(png->width) + "x" +
                std::to_string(png->height) + " pixels is too small for a 4:2:0 frame";
        return std::nullopt;
    }
    const RgbPicture even = cropToEven(withoutAlpha(*png));
    cropped = even.width != png->width || even.height != png->height;
    return yuvFromRgb(even, ColourRange::kLimited, format);
}

std::optional<YuvImage> unpackRawFrame(std::string_view data, int32_t width, int32_t height,
                                       int32_t format, int32_t stride, ColourRange range,
                                       std::string& error) {
    if (stride == 0) stride = width;
    if (stride < width || (format == watermark::kFormatPlanar && stride % 2 != 0)) {
        error = "a row stride of " + std::to_string(stride) + " does not fit " +
                std::to_string(width) + " samples" +
                (format == watermark::kFormatPlanar ? " (an I420 stride must be even)" : "");
        return std::nullopt;
    }
    const size_t need = static_cast<size_t>(stride) * static_cast<size_t>(height) * 3 / 2;
    if (data.size() != need) {
        error = "holds " + std::to_string(data.size()) + " bytes; a " + std::to_string(width) +
                "x" + std::to_string(height) + " " + layoutName(format) + " frame with stride " +
                std::to_string(stride) + " holds " + std::to_string(need);
        return std::nullopt;
    }
    YuvImage image = YuvImage::filled(width, height, format, range, 0);
    const auto* src = reinterpret_cast<const uint8_t*>(data.data());
    uint8_t* dst = image.bytes.data();
    auto copyRows = [&](size_t srcOffset, int32_t srcPitch, size_t dstOffset, int32_t dstPitch,
                        int32_t rows) {
        for (int32_t r = 0; r < rows; ++r) {
            std::memcpy(dst + dstOffset + static_cast<size_t>(r) * dstPitch,
                        src + srcOffset + static_cast<size_t>(r) * srcPitch,
                        static_cast<size_t>(dstPitch));
        }
    };
    const size_t srcLuma = static_cast<size_t>(stride) * height;
    copyRows(0, stride, 0, width, height);
    if (format == watermark::kFormatPlanar) {
        const size_t srcPlane = srcLuma / 4;
        const size_t dstPlane = image.lumaBytes() / 4;
        copyRows(srcLuma, stride / 2, image.lumaBytes(), width / 2, height / 2);
        copyRows(srcLuma + srcPlane, stride / 2, image.lumaBytes() + dstPlane, width / 2,
                 height / 2);
    } else {
        copyRows(srcLuma, stride, image.lumaBytes(), width, height / 2);
    }
    return image;
}

std::string y4mHeaderLine(const Y4mHeader& header) {
    return "YUV4MPEG2 W" + std::to_string(header.width) + " H" + std::to_string(header.height) +
           " F" + header.frameRate + " I" + header.interlacing + " A" + header.aspect + " C" +
           header.chroma +
           " XCOLORRANGE=" + (header.range == ColourRange::kFull ? "FULL" : "LIMITED") + "\n";
}

bool parseY4mHeader(std::string_view line, Y4mHeader& header, std::string& error) {
    constexpr std::string_view kMagic = "YUV4MPEG2";
    if (line.substr(0, kMagic.size()) != kMagic ||
        (line.size() > kMagic.size() && line[kMagic.size()] != ' ')) {
        error = "not a Y4M stream (no YUV4MPEG2 header)";
        return false;
    }
    header = Y4mHeader{};
    bool haveWidth = false;
    bool haveHeight = false;
    size_t pos = kMagic.size();
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size()) break;
        const size_t end = std::min(line.find(' ', pos), line.size());
        const std::string_view token = line.substr(pos, end - pos);
        pos = end;
        const std::string_view value = token.substr(1);
        switch (token[0]) {
            case 'W':
                if (!parsePositive(value, header.width)) {
                    error = "Y4M header: bad width " + std::string(token);
                    return false;
                }
                haveWidth = true;
                break;
            case 'H':
                if (!parsePositive(value, header.height)) {
                    error = "Y4M header: bad height " + std::string(token);
                    return false;
                }
                haveHeight = true;
                break;
            case 'F':
                header.frameRate = value;
                break;
            case 'I':
                header.interlacing = value;
                break;
            case 'A':
                header.aspect = value;
                break;
            case 'C':
                // Every 4:2:0 siting variant holds the same 8-bit planes; the others do not.
                if (value != "420jpeg" && value != "420paldv" && value != "420mpeg2" &&
                    value != "420") {
                    error = "Y4M stream of colour space " + std::string(value) +
                            ": only 8-bit 4:2:0 (C420, C420jpeg, C420paldv, C420mpeg2) is taken";
                    return false;
                }
                header.chroma = value;
                break;
            case 'X':
                if (value == "COLORRANGE=FULL") {
                    header.range = ColourRange::kFull;
                    header.rangeGiven = true;
                } else if (value == "COLORRANGE=LIMITED") {
                    header.range = ColourRange::kLimited;
                    header.rangeGiven = true;
                }
                break;
            default:
                break;  // unknown tags are allowed and ignored
        }
    }
    if (!haveWidth || !haveHeight) {
        error = "Y4M header without width or height";
        return false;
    }
    if (header.width % 2 != 0 || header.height % 2 != 0 || header.width > 16384 ||
        header.height > 16384) {
        error = "Y4M stream of " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + ": sides must be even and at most 16384";
        return false;
    }
    return true;
}

bool Y4mReader::readLine(std::string& line, size_t limit) {
    line.clear();
    int c = 0;
    while ((c = std::fgetc(mFile)) != EOF) {
        if (c == '\n') return true;
        if (line.size() >= limit) return false;
        line.push_back(static_cast<char>(c));
    }
    return false;
}

bool Y4mReader::readHeader(std::string& error) {
    std::string line;
    // A header is a few dozen bytes; anything far longer is not one.
    if (!readLine(line, 4096)) {
        error = line.empty() ? "empty input, not a Y4M stream" : "not a Y4M stream";
        if (line.rfind("YUV4MPEG2", 0) == 0) error = "Y4M header without an end of line";
        return false;
    }
    return parseY4mHeader(line, mHeader, error);
}

int Y4mReader::readFrame(YuvImage& frame, std::string& error) {
    const int first = std::fgetc(mFile);
    if (first == EOF) return 0;
    std::ungetc(first, mFile);
    std::string line;
    if (!readLine(line, 4096) || line.rfind("FRAME", 0) != 0 ||
        (line.size() > 5 && line[5] != ' ')) {
        error = "Y4M frame " + std::to_string(mFrames) + ": no FRAME header";
        return -1;
    }
    frame =
        YuvImage::filled(mHeader.width, mHeader.height, watermark::kFormatPlanar, mHeader.range, 0);
    const size_t got = std::fread(frame.bytes.data(), 1, frame.bytes.size(), mFile);
    if (got != frame.bytes.size()) {
        error = "Y4M frame " + std::to_string(mFrames) + " is cut short: " + std::to_string(got) +
                " of " + std::to_string(frame.bytes.size()) + " bytes";
        return -1;
    }
    ++mFrames;
    return 1;
}

}  // namespace zevcam::tool
