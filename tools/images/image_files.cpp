// Image files: PNG through libpng's simplified API, JPEG decoded by libyuv's MJPEG decoder and
// written by libjpeg, raw YUV, Y4M and PGM.

#include "tools/images/image_files.h"

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

#if ZEVCAM_TOOL_EXIF
#include <libexif/exif-data.h>
#endif

#include "tools/cli/files.h"
#include "tools/cli/text.h"
#include "tools/images/frame.h"

namespace zevcam::tool {
namespace {

// The other name of a JPEG, as its usual extension spells it.
constexpr char kJpegShortName[] = "jpg";
// Larger pictures than this (in pixels) are refused rather than allocated.
constexpr uint64_t kMaxPixels = uint64_t{kMaxFrameSide} * kMaxFrameSide;
// Huffman coding spends at least one bit on each 8 x 8 block of luma: a JPEG declaring more
// pixels than this many per byte of its file is damaged or a lie, and is refused before anything
// is allocated for it. (Arithmetic coding has no such floor; the pixel limit alone holds there.)
constexpr uint64_t kMaxJpegPixelsPerByte = uint64_t{64} * 8;
// A Y4M frame's bytes are read into memory this many at first, then as many again as arrived.
constexpr size_t kY4mFirstChunk = size_t{1} << 20;
// deflate packs at most 1032 bytes into one: a PNG whose pixels need more than this many times
// its own size is damaged or a lie, and is refused before anything is allocated for it.
constexpr uint64_t kMaxDeflateRatio = 1032;

std::string sizeText(uint64_t width, uint64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Reads a big-endian 32-bit value, the byte order of PNG lengths and sides. Each byte is widened
// first, as shifting an int by 24 could reach its sign bit.
uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The fewest bytes of filtered rows a PNG of this header holds: a filter byte per row and the
// row's samples at the declared bit depth. Zero when the header is not one.
uint64_t pngRowBytes(std::string_view data, uint32_t& width, uint32_t& height) {
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type.
    if (data.size() < 33 || data.compare(12, 4, "IHDR") != 0) return 0;
    // The check above covers the 8-byte signature and a whole IHDR chunk: 4 bytes of length, 4 of
    // type, 13 of data and 4 of CRC, 33 in all. So p[16] to p[25] are there.
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    width = bigEndian32(p + 16);
    height = bigEndian32(p + 20);
    const unsigned depth = p[24];
    const unsigned colour = p[25];
    const unsigned channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    // Bits round up to whole bytes: 10 pixels of 1-bit grey take 2 bytes, 3 with the filter byte.
    // The product has a meaning only while width times height is bounded, which decodePng tests
    // before it relies on the result.
    return uint64_t{height} * (1 + (uint64_t{width} * channels * depth + 7) / 8);
}

#if ZEVCAM_TOOL_EXIF
// The payload of the first eXIf chunk of a PNG, or empty.
std::string_view pngExif(std::string_view data) {
    // Chunks start after the 8-byte signature; each has 12 bytes around its payload (length, type,
    // CRC).
    size_t pos = 8;
    while (pos + 12 <= data.size()) {
        const uint32_t length =
            bigEndian32(reinterpret_cast<const unsigned char*>(data.data() + pos));
        // The loop condition keeps this subtraction from going below zero. A length that runs past
        // the end stops the walk, which also keeps pos from jumping out of the data.
        if (length > data.size() - pos - 12) break;
        const std::string_view type = data.substr(pos + 4, 4);
        if (type == "eXIf") return data.substr(pos + 8, length);
        if (type == "IEND") break;
        pos += 12 + size_t{length};
    }
    return {};
}
#endif

// libjpeg reports errors through a callback that must not return: it jumps back here.
struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to this manager, and jpegErrorExit
    // casts it to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// Formats the message while the libjpeg object is still alive, then jumps to the caller's setjmp,
// which destroys the object. A function that installs this must have called setjmp on its own
// JpegError before the first libjpeg call that can fail.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

bool parsePositive(std::string_view text, int32_t& out) {
    // Nine digits reach at most 999999999, which fits int32_t, so the sum below cannot overflow.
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

std::vector<std::string> imageKindNames(std::span<const ImageKind> kinds) {
    std::vector<std::string> names;
    for (ImageKind kind : kinds) {
        names.emplace_back(imageKindName(kind));
        if (kind == ImageKind::kJpeg) names.emplace_back(kJpegShortName);
    }
    return names;
}

// Case does not matter; "jpg" is tested apart because imageKindName gives only "jpeg".
std::optional<ImageKind> imageKindByName(std::string_view name) {
    const std::string lower = lowerCase(name);
    if (lower == kJpegShortName) return ImageKind::kJpeg;
    for (ImageKind kind : kImageKinds) {
        if (lower == imageKindName(kind)) return kind;
    }
    return std::nullopt;
}

std::optional<ImageKind> imageKindForPath(const std::string& path) {
    const std::string ext = lowerCaseExtension(path);
    if (ext.empty()) return std::nullopt;
    return imageKindByName(ext);
}

std::string pgmHeader(int32_t width, int32_t height) {
    return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

// Checks run from cheap to costly: the signature, the IHDR against the file's size, libpng's own
// header read, the pixel limit, and only then the allocation and the decoding. Whatever the file's
// depth or colour type, the result is 8-bit RGBA.
std::optional<RgbaImage> decodePng(std::string_view data, std::string& error) {
    if (data.empty()) {
        error = "empty file";
        return std::nullopt;
    }
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) != 0) {
        error = "not a PNG picture (no PNG signature)";
        return std::nullopt;
    }
    uint32_t declaredWidth = 0;
    uint32_t declaredHeight = 0;
    const uint64_t rows = pngRowBytes(data, declaredWidth, declaredHeight);
    // The pixel limit comes first so that rows cannot have wrapped; larger pictures are left for
    // the limit below, which words its own message. A 16384x16384 RGBA picture of 8 bits needs
    // 16384 * 65537 = 1073758208 bytes, so a file under 1040464 bytes is refused.
    if (rows != 0 && uint64_t{declaredWidth} * declaredHeight <= kMaxPixels &&
        rows > kMaxDeflateRatio * data.size()) {
        error = "a PNG header declaring " + sizeText(declaredWidth, declaredHeight) +
                " pixels cannot be held in " + std::to_string(data.size()) +
                " bytes: the file is damaged or cut short";
        return std::nullopt;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        error = std::string("not a PNG picture: ") + image.message;
        return std::nullopt;
    }
    if (image.width == 0 || image.height == 0 || uint64_t{image.width} * image.height > kMaxPixels) {
        error = "a PNG picture of " + sizeText(image.width, image.height) +
                " pixels is not taken (at most " + sizeText(kMaxFrameSide, kMaxFrameSide) + ")";
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage picture;
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 stands for tightly packed rows, which is what PNG_IMAGE_SIZE allowed for.
    // No background or colour map is passed, as RGBA keeps the alpha.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        error = std::string("damaged PNG picture: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

RgbaImage paddedToEven(RgbaImage picture) {
    // Adds 1 to an odd side: 101x50 becomes 102x50. The added column or row is transparent black
    // from the zero fill below, and the picture stays at the top left.
    const int32_t w = picture.width + (picture.width & 1);
    const int32_t h = picture.height + (picture.height & 1);
    if (w == picture.width && h == picture.height) return picture;
    RgbaImage padded;
    padded.width = w;
    padded.height = h;
    padded.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    const size_t row = static_cast<size_t>(picture.width) * 4;
    for (int32_t y = 0; y < picture.height; ++y) {
        std::memcpy(&padded.rgba[static_cast<size_t>(y) * w * 4],
                    &picture.rgba[static_cast<size_t>(y) * row], row);
    }
    return padded;
}

RgbImage withoutAlpha(const RgbaImage& picture) {
    RgbImage out;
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
    // A first call without memory only measures size; the second writes, and may report fewer
    // bytes, so out is cut to the final size.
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

namespace {

// A JPEG's header as libjpeg reads it.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool arithmetic = false;  // arithmetic-coded, not Huffman-coded
    bool progressive = false;
    // The first component's sampling factors over the others' (all 1 x 1 for 4:2:0's chroma).
    int h = 1;
    int v = 1;
    bool chromaSampledOnce = true;  // every other component samples 1 x 1
};

// Reads only the markers up to the first scan; no pixel is decoded, so it costs little and can
// come before the size checks. On false, error holds libjpeg's message.
bool readJpegHeader(std::string_view data, JpegHeader& header, std::string& error) {
    jpeg_decompress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegErrorExit;
    // libjpeg's errors arrive here as a second return from setjmp with a value other than 0. It
    // must be set before jpeg_create_decompress, which can already fail; info was zeroed, so it
    // can be destroyed even then.
    if (setjmp(jerr.back) != 0) {
        error = std::string("damaged JPEG picture: ") + jerr.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.components = info.num_components;
    header.space = info.jpeg_color_space;
    header.arithmetic = info.arith_code != 0;
    header.progressive = info.progressive_mode != 0;
    if (info.num_components > 0) {
        header.h = info.comp_info[0].h_samp_factor;
        header.v = info.comp_info[0].v_samp_factor;
        // A 4:2:0 picture has luma 2x2 and both others 1x1. When some other component is sampled
        // more often, h and v alone no longer give the ratio, and chromaSampledOnce says so.
        for (int c = 1; c < info.num_components; ++c) {
            header.chromaSampledOnce = header.chromaSampledOnce &&
                                       info.comp_info[c].h_samp_factor == 1 &&
                                       info.comp_info[c].v_samp_factor == 1;
        }
    }
    jpeg_destroy_decompress(&info);
    return true;
}

// "4:2:0" and the like for a luma sampled `h` x `v` times each chroma sample.
std::string samplingName(int h, int v) {
    if (h == 1 && v == 1) return "4:4:4";
    if (h == 2 && v == 1) return "4:2:2";
    if (h == 2 && v == 2) return "4:2:0";
    if (h == 1 && v == 2) return "4:4:0";
    if (h == 4 && v == 1) return "4:1:1";
    return std::to_string(h) + "x" + std::to_string(v) + " luma per chroma sample";
}

// Whether the entropy-coded data of `data` is followed by its end marker (EOI): the segments
// before the first scan are walked by their lengths, and past it a 0xFF 0xD9 pair can only be
// EOI (a 0xFF in coded data is followed by 0x00 or a restart marker). A cut file has none.
bool hasEndOfImage(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    size_t at = 2;  // after SOI
    while (at + 4 <= n) {
        // No marker where one must be: the segments are damaged, and the caller falls back to
        // counting rows.
        if (p[at] != 0xFF) return false;
        const unsigned marker = p[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA) break;  // the first scan
        // The length counts its own two bytes but not the marker's. Jumping over whole segments
        // matters for an Exif thumbnail, a small JPEG in APP1 with its own EOI, which must not be
        // taken for the end of the picture.
        at += 2 + (size_t{p[at + 2]} << 8 | p[at + 3]);
    }
    for (size_t i = at; i + 1 < n; ++i) {
        if (p[i] == 0xFF && p[i + 1] == 0xD9) return true;
    }
    return false;
}

// Where libjpeg ran out of data.
struct JpegEnd {
    // First member for the same reason as JpegError's manager: noteJpegEnd and jpegErrorExit cast
    // the manager's pointer to the outer struct.
    JpegError error;
    bool reached = false;
    JDIMENSION rows = 0;  // rows handed out before then
};

void noteJpegEnd(j_common_ptr info, int level) {
    auto* end = reinterpret_cast<JpegEnd*>(info->err);
    // libjpeg makes up the missing data (an end marker, grey rows) and says so as a warning.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF && !end->reached) {
        // Only the first such warning counts, since libjpeg goes on with made-up data and may warn
        // again at a higher row.
        end->reached = true;
        end->rows = reinterpret_cast<j_decompress_ptr>(info)->output_scanline;
    }
}

// How many of the picture's rows libjpeg decodes from `data` before its data runs out; all of
// them when it does not. Only libjpeg's own row buffers are allocated.
JDIMENSION decodableJpegRows(std::string_view data, JDIMENSION height) {
    jpeg_decompress_struct info{};
    JpegEnd end{};
    info.err = jpeg_std_error(&end.error.manager);
    end.error.manager.error_exit = jpegErrorExit;
    end.error.manager.emit_message = noteJpegEnd;
    // Declared before setjmp, so that the jump back does not leave its destructor out.
    std::vector<JSAMPLE> row;
    if (setjmp(end.error.back) != 0) {
        jpeg_destroy_decompress(&info);
        return end.reached ? end.rows : 0;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_GRAYSCALE;  // the luma alone is enough to count rows
    jpeg_start_decompress(&info);
    row.resize(info.output_width);
    while (!end.reached && info.output_scanline < info.output_height) {
        JSAMPROW at = row.data();
        jpeg_read_scanlines(&info, &at, 1);
    }
    const JDIMENSION rows = end.reached ? end.rows : height;
    // Aborted rather than finished, as jpeg_finish_decompress raises an error while rows are left
    // unread.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rows;
}

// `w` x `h` (even) I420 in full range from libjpeg's full-size Y, Cb, Cr (or grey) rows: every
// sampling libjpeg reads (4:1:1, 4:4:0, two luma rows per chroma row in either direction).
std::optional<YuvImage> decodeJpegWithLibjpeg(std::string_view data, int32_t w, int32_t h,
                                              std::string& error) {
    // Chroma starts at 128, the neutral value, so a grey picture needs luma alone.
    YuvImage image = YuvImage::filled(w, h, watermark::kFormatPlanar, ColourRange::kFull, 0, 128);
    std::vector<uint8_t> rows;
    jpeg_decompress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegErrorExit;
    if (setjmp(jerr.back) != 0) {
        error = std::string("damaged JPEG picture: ") + jerr.message;
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    const bool grey = info.num_components == 1;
    // Cb and Cr are asked for directly, without a trip through RGB; libjpeg scales each component
    // up to the full size, so the sampling of the file no longer matters here.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_start_decompress(&info);
    const size_t channels = grey ? 1 : 3;
    const size_t pitch = size_t{info.output_width} * channels;
    // Two rows at a time: one chroma row of the 4:2:0 frame.
    rows.resize(pitch * 2);
    uint8_t* y = image.luma();
    uint8_t* u = y + image.lumaBytes();
    uint8_t* v = u + image.lumaBytes() / 4;
    for (int32_t r = 0; r < h; r += 2) {
        for (int k = 0; k < 2; ++k) {
            JSAMPROW row = rows.data() + static_cast<size_t>(k) * pitch;
            while (jpeg_read_scanlines(&info, &row, 1) != 1) {
            }
            for (int32_t c = 0; c < w; ++c) {
                y[static_cast<size_t>(r + k) * w + c] = row[static_cast<size_t>(c) * channels];
            }
        }
        if (grey) continue;
        for (int32_t c = 0; c < w / 2; ++c) {
            // The four pixels of each 2x2 block are averaged to the nearest: Cb values of 100,
            // 101, 101 and 101 sum to 403, and (403 + 2) / 4 gives 101 where plain division gives
            // 100.
            unsigned cb = 0;
            unsigned cr = 0;
            for (size_t k = 0; k < 2; ++k) {
                for (size_t d = 0; d < 2; ++d) {
                    const uint8_t* px = rows.data() + k * pitch + (size_t(c) * 2 + d) * 3;
                    cb += px[1];
                    cr += px[2];
                }
            }
            const size_t at = static_cast<size_t>(r / 2) * (w / 2) + c;
            u[at] = static_cast<uint8_t>((cb + 2) / 4);
            v[at] = static_cast<uint8_t>((cr + 2) / 4);
        }
    }
    // For an odd height the last row is still unread, 48 of 49 being taken for example, so the
    // decompressor is aborted and not finished.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

}  // namespace

// Judges the header before anything large is allocated: colour space, component count, area,
// smallest side, then pixels against file size. A file without its end marker gets a trial decode
// of its rows. Then libyuv decodes, or libjpeg if libyuv declines, and the result is full-range
// I420 with even sides.
std::optional<YuvImage> decodeJpeg(std::string_view data, std::string& error) {
    if (data.empty()) {
        error = "empty file";
        return std::nullopt;
    }
    JpegHeader header;
    if (!readJpegHeader(data, header, error)) return std::nullopt;
    if (header.space == JCS_CMYK || header.space == JCS_YCCK) {
        error = "CMYK JPEG pictures are not supported";
        return std::nullopt;
    }
    if (header.components != 1 && header.components != 3) {
        error = "JPEG pictures of " + std::to_string(header.components) +
                " colour components are not supported";
        return std::nullopt;
    }
    const int width = header.width;
    const int height = header.height;
    if (uint64_t(width) * uint64_t(height) > kMaxPixels) {
        error = "a JPEG picture of " + sizeText(width, height) + " pixels is not taken (at most " +
                sizeText(kMaxFrameSide, kMaxFrameSide) + ")";
        return std::nullopt;
    }
    if (width < 2 || height < 2) {
        error = "a JPEG picture of " + sizeText(width, height) +
                " pixels is too small for a 4:2:0 frame";
        return std::nullopt;
    }
    // 512 pixels per byte at most: a 2000-byte file can hold 1024000 pixels, so 1024x1024
    // (1048576) is refused for it.
    if (!header.arithmetic &&
        uint64_t(width) * uint64_t(height) > kMaxJpegPixelsPerByte * data.size()) {
        error = "a JPEG header declaring " + sizeText(width, height) + " pixels cannot be held in " +
                std::to_string(data.size()) + " bytes: the file is damaged or cut short";
        return std::nullopt;
    }
    if (!hasEndOfImage(data)) {
        // A missing marker alone is no reason to refuse: the picture is taken when all its rows
        // still decode.
        const JDIMENSION rows = decodableJpegRows(data, static_cast<JDIMENSION>(height));
        if (rows < static_cast<JDIMENSION>(height)) {
            // Begins with "is " so that fileError joins it to the name without a colon.
            error = "is cut short: " + std::to_string(rows) + " of " + std::to_string(height) +
                    " rows could be decoded";
            return std::nullopt;
        }
    }
    const int32_t w = width & ~1;
    const int32_t h = height & ~1;
    // libyuv's decoder for the samplings it takes (4:2:0, 4:2:2, 4:4:4, grey), as a device
    // decodes them; libjpeg for the others.
    const auto* sample = reinterpret_cast<const uint8_t*>(data.data());
    // libyuv writes the whole picture, so chroma is rounded up: a width of 101 needs 51 samples,
    // of which 50 are kept below.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(width) * height);
    std::vector<uint8_t> u(static_cast<size_t>(cw) * ch);
    std::vector<uint8_t> v(u.size());
    if (libyuv::MJPGToI420(sample, data.size(), y.data(), width, u.data(), cw, v.data(), cw, width,
                           height, width, height) != 0) {
        // Any failure of libyuv ends here, an unsupported sampling or bad data alike; libjpeg then
        // decodes or provides the error message.
        return decodeJpegWithLibjpeg(data, w, h, error);
    }
    // Decoded at its own size (chroma rounded up), then cropped to even sides.
    YuvImage image = YuvImage::filled(w, h, watermark::kFormatPlanar, ColourRange::kFull, 0);
    uint8_t* dy = image.bytes.data();
    uint8_t* du = dy + image.lumaBytes();
    uint8_t* dv = du + image.lumaBytes() / 4;
    for (int32_t r = 0; r < h; ++r) {
        std::memcpy(dy + static_cast<size_t>(r) * w, y.data() + static_cast<size_t>(r) * width,
                    static_cast<size_t>(w));
    }
    // Source rows are cw apart and destination rows w / 2, which are equal only for even widths.
    for (int32_t r = 0; r < h / 2; ++r) {
        std::memcpy(du + static_cast<size_t>(r) * (w / 2), u.data() + static_cast<size_t>(r) * cw,
                    static_cast<size_t>(w / 2));
        std::memcpy(dv + static_cast<size_t>(r) * (w / 2), v.data() + static_cast<size_t>(r) * cw,
                    static_cast<size_t>(w / 2));
    }
    return image;
}

std::string pictureExif(ImageKind kind, std::string_view data) {
    if (kind == ImageKind::kJpeg) return std::string(data);  // libexif finds the APP1 segment
    if (kind != ImageKind::kPng) return "";
    const std::string_view payload = pngExif(data);
    if (payload.empty()) return "";
    // The six-byte prefix is what Exif data starts with in a JPEG segment; a PNG chunk leaves it
    // out. The explicit length is needed, as the literal's two zero bytes would otherwise end the
    // string early.
    return std::string("Exif\0\0", 6).append(payload);
}

// Gives 1, the upright orientation, whenever the tag is absent, malformed or out of range, so
// callers can pass the result straight to oriented().
int pictureOrientation(ImageKind kind, std::string_view data) {
#if ZEVCAM_TOOL_EXIF
    const std::string exif = pictureExif(kind, data);
    if (exif.empty()) return 1;
    ExifData* parsed = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(exif.data()),
                                               static_cast<unsigned int>(exif.size()));
    if (parsed == nullptr) return 1;
    int orientation = 1;
    ExifEntry* entry = exif_content_get_entry(parsed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // exif_get_short reads two bytes from the entry, hence the tests on format, data and size
    // before it.
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
        entry->data != nullptr && entry->size >= 2) {
        // The byte order is the file's own, big- or little-endian; read the wrong way, 6 would
        // become 1536.
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(parsed));
    }
    exif_data_unref(parsed);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
#else
    static_cast<void>(kind);
    static_cast<void>(data);
    return 1;
#endif
}

// Lets a caller tell an upright picture from a build that cannot read the tag, as
// pictureOrientation returns 1 for both.
bool orientationSupported() {
#if ZEVCAM_TOOL_EXIF
    return true;
#else
    return false;
#endif
}

// Returns a copy in the format of image, with its range and matrix carried over. The rotate and
// mirror calls used here take planar frames, so the samples go to I420, are turned, then mirrored
// where needed, and go back. Values up to 1 or above 8 leave the picture as it is.
YuvImage oriented(const YuvImage& image, int orientation) {
    if (orientation <= 1 || orientation > 8) return image;
    const YuvImage planar = withFormat(image, watermark::kFormatPlanar);
    // 5 to 8 turn the picture a quarter: its sides swap.
    const bool quarter = orientation >= 5;
    const int32_t w = image.width;
    const int32_t h = image.height;
    auto planes = [](YuvImage& p) {
        uint8_t* y = p.bytes.data();
        uint8_t* u = y + p.lumaBytes();
        return std::array<uint8_t*, 3>{y, u, u + p.lumaBytes() / 4};
    };
    // Each orientation is a turn, then (2, 4, 5, 7) a left-right mirror.
    const libyuv::RotationMode turn = orientation == 3 || orientation == 4   ? libyuv::kRotate180
                                      : orientation == 5 || orientation == 6 ? libyuv::kRotate90
                                      : orientation == 7 || orientation == 8 ? libyuv::kRotate270
                                                                             : libyuv::kRotate0;
    // Orientation 5, for instance, is a quarter turn clockwise and then a mirror, which together
    // swap x and y; 4 is a half turn and a mirror, which leaves a top-to-bottom flip.
    const bool mirror = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
    YuvImage turned = YuvImage::filled(quarter ? h : w, quarter ? w : h, watermark::kFormatPlanar,
                                       image.range, 0);
    // filled() is given the range but not the matrix, which must be carried over by hand, or a
    // later conversion to RGB could use the wrong coefficients.
    turned.matrix = image.matrix;
    YuvImage source = planar;
    const auto s = planes(source);
    const auto t = planes(turned);
    libyuv::I420Rotate(s[0], w, s[1], w / 2, s[2], w / 2, t[0], turned.width, t[1],
                       turned.width / 2, t[2], turned.width / 2, w, h, turn);
    if (mirror) {
        // The mirror reads one frame and writes another; copying turned gives the second its size,
        // range and matrix.
        YuvImage mirrored = turned;
        const auto m = planes(mirrored);
        libyuv::I420Mirror(t[0], turned.width, t[1], turned.width / 2, t[2], turned.width / 2, m[0],
                           turned.width, m[1], turned.width / 2, m[2], turned.width / 2,
                           turned.width, turned.height);
        turned = std::move(mirrored);
    }
    return withFormat(turned, image.format);
}

std::optional<std::string> encodeJpeg(const RgbImage& picture, int quality, std::string& error) {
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
    // The order matters: the defaults depend on in_color_space and overwrite quality and sampling,
    // so those are set afterwards.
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
    // Flushes the last bytes and sets buffer and size to their final values, so neither is read
    // before.
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    // The memory was allocated by jpeg_mem_dest with malloc and is not released by destroying the
    // compressor.
    std::free(buffer);
    return out;
}

std::optional<std::string> encodeImage(const YuvImage& image, ImageKind kind, std::string& error,
                                       int quality) {
    // PNG and JPEG go through RGB, raw keeps the frame's bytes in its own format, and PGM keeps
    // the luma alone. quality matters for JPEG only.
    switch (kind) {
        case ImageKind::kPng: {
            const RgbImage rgb = rgbFromYuv(image);
            return encodePng(rgb.rgb.data(), rgb.width, rgb.height, 3, error);
        }
        case ImageKind::kJpeg:
            return encodeJpeg(rgbFromYuv(image), quality, error);
        case ImageKind::kYuv:
            return std::string(reinterpret_cast<const char*>(image.bytes.data()),
                               image.bytes.size());
        case ImageKind::kPgm:
            return pgmHeader(image.width, image.height) +
                   std::string(reinterpret_cast<const char*>(image.luma()), image.lumaBytes());
        case ImageKind::kY4m:
            break;
    }
    error = "a Y4M stream is written frame by frame";
    return std::nullopt;
}

// Both kinds end as an even-sided frame in `format`, turned by the orientation found; a JPEG stays
// full range, a PNG becomes limited range. orientation is set even when decoding fails afterwards.
std::optional<YuvImage> frameFromPicture(ImageKind kind, std::string_view data, int32_t format,
                                         ColourMatrix matrix, bool& cropped, std::string& error,
                                         int* orientation) {
    cropped = false;
    const int turn = pictureOrientation(kind, data);
    if (orientation != nullptr) *orientation = turn;
    if (kind == ImageKind::kJpeg) {
        // The decoder crops to even itself; tell from the header whether it had to.
        JpegHeader header;
        std::optional<YuvImage> frame = decodeJpeg(data, error);
        if (!frame || !readJpegHeader(data, header, error)) return std::nullopt;
        // Compared before oriented(), which may swap the sides.
        cropped = frame->width != header.width || frame->height != header.height;
        // A JPEG's samples are BT.601, so another matrix needs a way through RGB; with BT.601 the
        // decoded samples are kept without that loss.
        if (matrix != ColourMatrix::kBt601) {
            frame = yuvFromRgb(rgbFromYuv(*frame), matrix, ColourRange::kFull,
                               watermark::kFormatPlanar);
        }
        return withFormat(oriented(*frame, turn), format);
    }
    if (kind != ImageKind::kPng) {
        error = std::string("a ") + imageKindName(kind) + " file is no picture";
        return std::nullopt;
    }
    std::optional<RgbaImage> png = decodePng(data, error);
    if (!png) return std::nullopt;
    if (png->width < 2 || png->height < 2) {
        error = "a PNG picture of " + std::to_string(png->width) + "x" +
                std::to_string(png->height) + " pixels is too small for a 4:2:0 frame";
        return std::nullopt;
    }
    const RgbImage even = cropToEven(withoutAlpha(*png));
    cropped = even.width != png->width || even.height != png->height;
    return oriented(yuvFromRgb(even, matrix, ColourRange::kLimited, format), turn);
}

std::string pictureLayout(ImageKind kind, std::string_view data) {
    if (kind == ImageKind::kPng) {
        // The IHDR chunk: bit depth and colour type after the width and height.
        if (data.size() < 33 || data.compare(12, 4, "IHDR") != 0) return "";
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        // Byte 24 is the bit depth, 25 the colour type and 28 the interlace method: the 13 data
        // bytes begin at 16, and the sides take the first 8.
        const unsigned depth = p[24];
        const char* type = p[25] == 0   ? "grey"
                           : p[25] == 2 ? "RGB"
                           : p[25] == 3 ? "palette"
                           : p[25] == 4 ? "grey and alpha"
                           : p[25] == 6 ? "RGBA"
                                        : "unknown colour type";
        return std::string(type) + ", " + std::to_string(depth) + "-bit" +
               (p[28] != 0 ? ", interlaced" : "");
    }
    JpegHeader header;
    std::string error;
    // A common 4:2:0 photo reads "YCbCr 4:2:0, baseline"; an unreadable header gives an empty
    // text, and its error is dropped.
    if (kind != ImageKind::kJpeg || !readJpegHeader(data, header, error)) return "";
    std::string text = header.components == 1 ? "grey"
                       : header.space == JCS_YCbCr && header.chromaSampledOnce
                           ? "YCbCr " + samplingName(header.h, header.v)
                       : header.space == JCS_CMYK || header.space == JCS_YCCK
                           ? "CMYK"
                           : std::to_string(header.components) + " components";
    text += header.progressive ? ", progressive" : ", baseline";
    if (header.arithmetic) text += ", arithmetic-coded";
    return text;
}

std::string fileError(const std::string& name, const std::string& error) {
    // "is cut short" reads on from the name, as in "a.jpg is cut short", while other messages
    // follow a colon, as in "a.jpg: empty file".
    return name + (error.rfind("is ", 0) == 0 ? " " : ": ") + error;
}

std::optional<YuvImage> unpackRawFrame(std::string_view data, int32_t width, int32_t height,
                                       int32_t format, int32_t stride, ColourRange range,
                                       std::string& error) {
    if (stride == 0) stride = width;
    // An I420 chroma row is half a luma row, so an odd stride would have no whole chroma stride.
    if (stride < width || (format == watermark::kFormatPlanar && stride % 2 != 0)) {
        error = "a row stride of " + std::to_string(stride) + " does not fit " +
                std::to_string(width) + " samples" +
                (format == watermark::kFormatPlanar ? " (an I420 stride must be even)" : "");
        return std::nullopt;
    }
    // Padding counts in every row, the last included: 640x480 with a stride of 704 must hold 704 *
    // 480 * 3 / 2 = 506880 bytes, no more and no fewer.
    const size_t need = static_cast<size_t>(stride) * static_cast<size_t>(height) * 3 / 2;
    if (data.size() != need) {
        error = "holds " + std::to_string(data.size()) + " bytes; a " + std::to_string(width) +
                "x" + std::to_string(height) + " " + formatName(format) + " frame with stride " +
                std::to_string(stride) + " holds " + std::to_string(need);
        return std::nullopt;
    }
    YuvImage image = YuvImage::filled(width, height, format, range, 0);
    const auto* src = reinterpret_cast<const uint8_t*>(data.data());
    uint8_t* dst = image.bytes.data();
    // Copies dstPitch bytes of each row and so drops the padding; source and destination offsets
    // are relative to the first byte of each frame.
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
        // For a 640x480 frame with a stride of 704, U is read from 337920 and V from 422400, and
        // they are written at 307200 and 384000.
        const size_t srcPlane = srcLuma / 4;
        const size_t dstPlane = image.lumaBytes() / 4;
        copyRows(srcLuma, stride / 2, image.lumaBytes(), width / 2, height / 2);
        copyRows(srcLuma + srcPlane, stride / 2, image.lumaBytes() + dstPlane, width / 2,
                 height / 2);
    } else {
        // Interleaved chroma has both samples in one row, so it uses the full stride and width
        // with half the rows.
        copyRows(srcLuma, stride, image.lumaBytes(), width, height / 2);
    }
    return image;
}

// Gives for instance "YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED"; the newline
// ends the header, and parseY4mHeader takes the line without it.
std::string y4mHeaderLine(const Y4mHeader& header) {
    return "YUV4MPEG2 W" + std::to_string(header.width) + " H" + std::to_string(header.height) +
           " F" + header.frameRate + " I" + header.interlacing + " A" + header.aspect + " C" +
           header.chroma +
           " XCOLORRANGE=" + (header.range == ColourRange::kFull ? "FULL" : "LIMITED") + "\n";
}

bool parseY4mHeader(std::string_view line, Y4mHeader& header, std::string& error) {
    constexpr std::string_view kMagic = "YUV4MPEG2";
    // The magic must be the whole first word, so "YUV4MPEG25" is refused; a bare magic passes here
    // and fails later for its missing sides.
    if (line.substr(0, kMagic.size()) != kMagic ||
        (line.size() > kMagic.size() && line[kMagic.size()] != ' ')) {
        error = "not a Y4M stream (no YUV4MPEG2 header)";
        return false;
    }
    // Starts from the defaults, so tags absent from this line keep no value from an earlier
    // header.
    header = Y4mHeader{};
    bool haveWidth = false;
    bool haveHeight = false;
    // The W or H tag `token`: a positive side.
    const auto readSide = [&error](std::string_view token, const char* name, int32_t& side,
                                   bool& seen) {
        if (!parsePositive(token.substr(1), side)) {
            error = std::string("Y4M header: bad ") + name + " " + std::string(token);
            return false;
        }
        seen = true;
        return true;
    };
    size_t pos = kMagic.size();
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size()) break;
        const size_t end = std::min(line.find(' ', pos), line.size());
        const std::string_view token = line.substr(pos, end - pos);
        pos = end;
        // token has at least one character, as pos stood on a non-space, so token[0] exists while
        // value may be empty.
        const std::string_view value = token.substr(1);
        switch (token[0]) {
            case 'W':
                if (!readSide(token, "width", header.width, haveWidth)) return false;
                break;
            case 'H':
                if (!readSide(token, "height", header.height, haveHeight)) return false;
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
                // rangeGiven tells a stated range from the default; other X tags are ignored.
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
    if (header.width % 2 != 0 || header.height % 2 != 0 || header.width > kMaxFrameSide ||
        header.height > kMaxFrameSide) {
        error = "Y4M stream of " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + ": sides must be even and at most " +
                std::to_string(kMaxFrameSide);
        return false;
    }
    return true;
}

// Hands out what is left of mHead before it touches the file. The cast keeps a byte of 0xFF at
// 255, where a signed char would give -1, the usual value of EOF.
int Y4mReader::next() {
    if (mHeadRead < mHead.size()) return static_cast<unsigned char>(mHead[mHeadRead++]);
    return std::fgetc(mFile);
}

// The newline is taken but not stored. On false, line keeps what came before the end or the limit,
// which readHeader uses to choose its message.
bool Y4mReader::readLine(std::string& line, size_t limit) {
    line.clear();
    int c = 0;
    while ((c = next()) != EOF) {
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
    const int status = readFrameHeader(error);
    return status == 1 ? readSamples(frame, error) : status;
}

// Gives 0 only when nothing follows the last frame; a header that is cut off or not FRAME gives
// -1.
int Y4mReader::readFrameHeader(std::string& error) {
    // The header line took the whole head: a header ends with its newline.
    const int first = std::fgetc(mFile);
    if (first == EOF) return 0;
    // The byte was read only to look for the end, and readLine needs it again; one byte of
    // pushback is guaranteed.
    std::ungetc(first, mFile);
    std::string line;
    if (!readLine(line, 4096) || line.rfind("FRAME", 0) != 0 ||
        (line.size() > 5 && line[5] != ' ')) {
        error = "Y4M frame " + std::to_string(mFrames) + ": no FRAME header";
        return -1;
    }
    return 1;
}

// Expects the file just past the FRAME line. After a failure frame has the new size in its fields
// but not all its samples.
int Y4mReader::readSamples(YuvImage& frame, std::string& error) {
    const size_t size = frameBytes();
    // Tested before the fields are overwritten below. A caller that passes the same frame each
    // time gets its memory reused.
    const bool reused = frame.width == mHeader.width && frame.height == mHeader.height &&
                        frame.format == watermark::kFormatPlanar && frame.bytes.size() == size;
    frame.width = mHeader.width;
    frame.height = mHeader.height;
    frame.format = watermark::kFormatPlanar;
    frame.range = mHeader.range;
    size_t got = 0;
    if (reused) {
        got = std::fread(frame.bytes.data(), 1, size, mFile);
    } else {
        // A header may claim a frame of hundreds of megabytes that never comes: the frame grows
        // only as its bytes arrive, a chunk at a time (doubling, so each byte is moved about once).
        frame.bytes.clear();
        size_t chunk = kY4mFirstChunk;
        while (got < size) {
            const size_t want = std::min(chunk, size - got);
            frame.bytes.resize(got + want);
            const size_t n = std::fread(frame.bytes.data() + got, 1, want, mFile);
            got += n;
            if (n != want) break;
            // Reads of 1, 1, 2 and 4 MiB follow one another: a 3840x2160 frame of 12441600 bytes
            // then takes a last read of 4052992.
            chunk = got;
        }
    }
    if (got != size) {
        error = cutShort(got);
        return -1;
    }
    ++mFrames;
    return 1;
}

size_t Y4mReader::frameBytes() const {
    return packedImageBytes(mHeader.width, mHeader.height);
}

// An input that cannot seek, such as a pipe, gives false with mFrames unchanged, and the samples
// are then still to be read. A skipped frame counts like a read one, so later messages keep the
// right number.
bool Y4mReader::skipSamples() {
    const off_t at = ftello(mFile);
    if (at < 0 || fseeko(mFile, at + static_cast<off_t>(frameBytes()), SEEK_SET) != 0) {
        return false;
    }
    ++mFrames;
    return true;
}

std::string Y4mReader::cutShort(size_t got) const {
    // mFrames counts the frames passed so far, so it is also the number, from 0, of the current
    // one.
    return "Y4M frame " + std::to_string(mFrames) + " is cut short: " + std::to_string(got) +
           " of " + std::to_string(frameBytes()) + " bytes";
}

}  // namespace zevcam::tool
