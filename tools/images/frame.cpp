#include "images/frame.h"

#include <array>

#include "cli/files.h"
#include "cli/numbers.h"

namespace zevcam::tool {

namespace {

struct FormatEntry {
    PixelFormat format;
    const char* name;
    int32_t code;
};

constexpr std::array<FormatEntry, 3> kFormats{{
    {PixelFormat::kI420, "i420", watermark::kFormatPlanar},
    {PixelFormat::kNv12, "nv12", watermark::kFormatSemiPlanarUV},
    {PixelFormat::kNv21, "nv21", watermark::kFormatSemiPlanarVU},
}};

const FormatEntry& entryOf(PixelFormat format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) return entry;
    }
    return kFormats[0];
}

struct KindEntry {
    ImageFileKind kind;
    const char* name;  // also the extension
};

constexpr std::array<KindEntry, 2> kKinds{{
    {ImageFileKind::kYuv, "yuv"},
    {ImageFileKind::kPgm, "pgm"},
}};

std::optional<ImageFileKind> kindByName(std::string_view name) {
    for (const KindEntry& entry : kKinds) {
        if (name == entry.name) return entry.kind;
    }
    return std::nullopt;
}

std::optional<int32_t> parseSide(std::string_view text) {
    const std::optional<int64_t> side = parseInteger(text, 2, kMaxFrameSide);
    if (!side || *side % 2 != 0 || text[0] == '+' || text[0] == '-') return std::nullopt;
    return static_cast<int32_t>(*side);
}

}  // namespace

const char* pixelFormatName(PixelFormat format) {
    return entryOf(format).name;
}

std::optional<PixelFormat> pixelFormatByName(std::string_view name) {
    for (const FormatEntry& entry : kFormats) {
        if (name == entry.name) return entry.format;
    }
    return std::nullopt;
}

std::vector<std::string> pixelFormatNames() {
    std::vector<std::string> names;
    names.reserve(kFormats.size());
    for (const FormatEntry& entry : kFormats) names.emplace_back(entry.name);
    return names;
}

int32_t pixelFormatCode(PixelFormat format) {
    return entryOf(format).code;
}

std::optional<FrameSize> parseFrameSize(std::string_view text) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int32_t> width = parseSide(text.substr(0, x));
    const std::optional<int32_t> height = parseSide(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return FrameSize{*width, *height};
}

std::string frameSizeProblem(const std::string& text) {
    if (parseFrameSize(text)) return {};
    return "'" + text + "' is no WxH with even sides from 2 to " + std::to_string(kMaxFrameSide);
}

std::string formatFrameSize(FrameSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

size_t packedFrameBytes(FrameSize size) {
    const size_t luma = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    return luma + luma / 2;
}

Frame Frame::filled(FrameSize size, PixelFormat format, uint8_t fill) {
    return Frame{size, format, std::vector<uint8_t>(packedFrameBytes(size), fill)};
}

zevcam::ImageBuffer Frame::descriptor() {
    zevcam::ImageBuffer image{};
    image.format = pixelFormatCode(format);
    image.width = size.width;
    image.height = size.height;
    uint8_t* luma = bytes.data();
    uint8_t* chroma = luma + lumaBytes();
    image.yuv[0] = luma;
    image.yuv[1] = chroma;
    if (format == PixelFormat::kI420) {
        image.strides[0] = size.width;
        image.strides[1] = image.strides[2] = size.width / 2;
        image.yuv[2] = chroma + lumaBytes() / 4;
    } else {
        image.strides[0] = image.strides[1] = image.strides[2] = size.width;
        image.yuv[2] = chroma;
    }
    return image;
}

std::optional<Frame> readFrame(const std::string& path, FrameSize size, PixelFormat format,
                               std::string& error) {
    const size_t expected = packedFrameBytes(size);
    InputFile input = readInput(path, expected);
    const std::string frame = "a packed " + formatFrameSize(size) + " " + pixelFormatName(format) +
                              " frame has " + std::to_string(expected);
    if (input.status == InputFile::kUnreadable) {
        error = input.error;
        return std::nullopt;
    }
    const std::string name = displayName(path, false);
    if (input.status == InputFile::kTooLarge) {
        error = input.size
                    ? name + " holds " + std::to_string(*input.size) + " bytes, " + frame
                    : name + " holds more than " + std::to_string(expected) + " bytes, " + frame;
        return std::nullopt;
    }
    if (input.data.size() != expected) {
        error = name + " holds " + std::to_string(input.data.size()) + " bytes, " + frame;
        return std::nullopt;
    }
    return Frame{size, format, std::vector<uint8_t>(input.data.begin(), input.data.end())};
}

const char* imageFileKindName(ImageFileKind kind) {
    for (const KindEntry& entry : kKinds) {
        if (entry.kind == kind) return entry.name;
    }
    return "?";
}

std::vector<std::string> imageFileKindNames() {
    std::vector<std::string> names;
    names.reserve(kKinds.size());
    for (const KindEntry& entry : kKinds) names.emplace_back(entry.name);
    return names;
}

std::optional<ImageFileKind> outputImageKind(const std::string& path, const std::string& chosen,
                                             std::string& error) {
    if (!chosen.empty()) {
        if (auto kind = kindByName(chosen)) return kind;
    } else if (path == "-") {
        return ImageFileKind::kYuv;
    } else if (auto kind = kindByName(lowerCaseExtension(path))) {
        return kind;
    }
    std::string choices;
    for (const KindEntry& entry : kKinds) {
        choices += std::string(choices.empty() ? "" : ", ") + "." + entry.name;
    }
    error = chosen.empty() ? "cannot tell what to write to " + path + ": name it " + choices +
                                 " (any case), or give --out-format"
                           : "'" + chosen + "' is no image file kind: " + choices;
    return std::nullopt;
}

std::string pgmHeader(int32_t width, int32_t height) {
    return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

}  // namespace zevcam::tool
