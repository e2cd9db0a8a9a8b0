// What the tool must write, made here straight from the library: frames laid out by hand and
// stamped by calling addWatermark, and the built-in logo. reference_outputs FOLDER writes
//   pattern_WxH.yuv             a packed frame of a fixed byte pattern (the tool's input)
//   grey_WxH_FORMAT.yuv         a mid-grey frame, stamped
//   pattern_WxH_FORMAT.yuv      the pattern frame read as FORMAT, stamped
//   pattern_WxH_FORMAT.pgm      its luma as a binary greyscale picture
//   logo_88x320.yuv, .pgm       the built-in logo picture, and its luma
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zevcam/watermark.h>

namespace {

// One chroma layout to stamp: name goes into the output file names, and code goes into
// ImageBuffer::format.
struct Format {
    const char* name;
    int32_t code;
};

constexpr Format kFormats[] = {{"i420", watermark::kFormatPlanar},
                               {"nv12", watermark::kFormatSemiPlanarUV},
                               {"nv21", watermark::kFormatSemiPlanarVU}};

std::vector<uint8_t> pattern(int width, int height) {
    // One luma byte per pixel plus half as much chroma: 64 x 64 gives 4096 + 2048 = 6144 bytes.
    // The cast comes first so that the product is formed in size_t, not int.
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2);
    // With i * 7 alone the bytes would repeat every 256; the slowly growing i / 13 shifts each
    // run. Byte 40, for example, is (280 + 3) % 256 = 27.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>((i * 7 + i / 13) % 256);
    return frame;
}

void stamp(std::vector<uint8_t>& frame, int width, int height, int32_t code) {
    zevcam::ImageBuffer image{};
    image.format = code;
    image.width = width;
    image.height = height;
    const size_t luma = static_cast<size_t>(width) * height;
    // The planes point into the caller's vector, so the stamp lands in frame itself and no copy is
    // returned.
    image.yuv[0] = frame.data();
    image.yuv[1] = frame.data() + luma;
    // Planar: two quarter-size chroma planes follow the luma. At 64 x 64 they start at bytes 4096
    // and 5120, with rows of 32 bytes.
    if (code == watermark::kFormatPlanar) {
        image.yuv[2] = frame.data() + luma + luma / 4;
        image.strides[0] = width;
        image.strides[1] = image.strides[2] = width / 2;
    } else {
        // Semi-planar: both chroma pointers name the start of the one interleaved plane, whose
        // rows are as wide as the luma's. NV12 and NV21 are set up alike here, so the format code
        // alone tells them apart.
        image.yuv[2] = image.yuv[1];
        image.strides[0] = image.strides[1] = image.strides[2] = width;
    }
    addWatermark(&image);
}

// FOLDER/PREFIX_STEM.EXTENSION
std::string fileName(const std::string& folder, const char* prefix, const std::string& stem,
                     const char* extension) {
    std::string name = folder;
    name.append("/").append(prefix).append(stem).append(".").append(extension);
    return name;
}

bool save(const std::string& path, const std::string& header, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // The .yuv files pass an empty header: fwrite then returns 0, which equals header.size(), and
    // the data is written next.
    const bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                    std::fwrite(data, 1, size, file) == size;
    // fclose stands first so that the file is closed even after a failed write; a failure to flush
    // at closing counts as well.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reference_outputs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    const int sizes[][2] = {{64, 64}, {640, 480}, {1920, 1080}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        std::string wxh = std::to_string(width);
        wxh.append("x").append(std::to_string(height));
        std::string pgm = "P5\n";
        pgm.append(std::to_string(width))
            .append(" ")
            .append(std::to_string(height))
            .append("\n255\n");
        const std::vector<uint8_t> input = pattern(width, height);
        ok = ok && save(fileName(folder, "pattern_", wxh, "yuv"), "", input.data(), input.size());
        for (const Format& format : kFormats) {
            std::string stem = wxh;
            stem.append("_").append(format.name);
            // 128 in luma and chroma alike is a mid grey without colour.
            std::vector<uint8_t> grey(input.size(), 128);
            stamp(grey, width, height, format.code);
            ok = ok && save(fileName(folder, "grey_", stem, "yuv"), "", grey.data(), grey.size());
            // A fresh copy for each format, since stamping input itself would carry one format's
            // mark into the next.
            std::vector<uint8_t> frame = input;
            stamp(frame, width, height, format.code);
            ok = ok &&
                 save(fileName(folder, "pattern_", stem, "yuv"), "", frame.data(), frame.size());
            // The luma comes first and has no row padding, so the first width * height bytes are
            // the picture's samples as PGM wants them.
            ok = ok && save(fileName(folder, "pattern_", stem, "pgm"), pgm, frame.data(),
                            static_cast<size_t>(width) * height);
        }
    }
    constexpr size_t kLogoLuma = size_t{88} * 320;
    ok = ok &&
         save(fileName(folder, "logo_", "88x320", "yuv"), "", logo_88x320_i420, kLogoLuma * 3 / 2);
    ok = ok && save(fileName(folder, "logo_", "88x320", "pgm"), "P5\n88 320\n255\n",
                    logo_88x320_i420, kLogoLuma);
    if (!ok) std::fprintf(stderr, "reference_outputs: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
