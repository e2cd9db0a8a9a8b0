// Key-coded logo pictures from PNG files, and their checks.

#include "tools/images/logo_picture.h"

#include <algorithm>
#include <cstring>

#include "internal/watermark/compositor.h"

namespace zevcam::tool {

namespace {

using watermark::isTransparentLuma;

// importLogo writes this value into each transparent sample. Were it no key, the compositor would
// stamp those areas as black instead of leaving them out.
static_assert(isTransparentLuma(kTransparentLumaOut), "transparent pixels must stay transparent");

// Whether one up from every key is no key: where moveOffKeyValues moves an opaque sample.
constexpr bool nextAboveKeysIsOpaque() {
    for (const uint8_t key : watermark::kTransparentLuma) {
        // The test for 255 has to come first: 255 + 1 cast to uint8_t wraps to 0, so such a key
        // has no value above it to move to.
        if (key == UINT8_MAX || isTransparentLuma(static_cast<uint8_t>(key + 1))) return false;
    }
    return true;
}
static_assert(nextAboveKeysIsOpaque(), "a key moved up by one must be opaque");

}  // namespace

std::vector<MovedSample> moveOffKeyValues(uint8_t* luma, const uint8_t* opaque, int32_t width,
                                          int32_t height) {
    std::vector<MovedSample> moved;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            // A transparent sample must stay on its key value, or the compositor would start to
            // stamp it.
            if (opaque[i] == 0 || !isTransparentLuma(luma[i])) continue;
            // One up: the nearest value that is not a key (nextAboveKeysIsOpaque).
            moved.push_back({x, y, luma[i]});
            // Raised only after the old value was recorded, so `from` keeps the key: an opaque 16
            // is reported as 16 and stored as 17.
            ++luma[i];
        }
    }
    return moved;
}

ImportedLogo importLogo(const RgbaImage& png, int threshold) {
    ImportedLogo logo;
    logo.sourceWidth = png.width;
    logo.sourceHeight = png.height;
    // Adds one to an odd side only: 101 becomes 102 and 100 stays. I420 has one chroma sample per
    // 2 x 2 pixels, so both sides must be even.
    const int32_t w = png.width + (png.width & 1);
    const int32_t h = png.height + (png.height & 1);
    logo.padded = w != png.width || h != png.height;

    // Transparent pixels become black before the conversion, so that their colour does not bleed
    // into the chroma of opaque neighbours; the padding is transparent too.
    RgbImage rgb;
    rgb.width = w;
    rgb.height = h;
    rgb.rgb.assign(static_cast<size_t>(w) * h * 3, 0);
    std::vector<uint8_t> opaque(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < png.height; ++y) {
        for (int32_t x = 0; x < png.width; ++x) {
            const uint8_t* px = &png.rgba[(static_cast<size_t>(y) * png.width + x) * 4];
            // With threshold 0 nothing is skipped, and with 256 everything is, as alpha ends at
            // 255. A skipped pixel keeps the zeros both buffers were filled with: black and not
            // opaque.
            if (px[3] < threshold) continue;
            // The target index steps by the padded width `w`, the source above by `png.width`.
            // Mixing the two would slant the picture when its width is odd.
            const size_t i = static_cast<size_t>(y) * w + x;
            opaque[i] = 1;
            std::memcpy(&rgb.rgb[i * 3], px, 3);
            ++logo.opaque;
        }
    }
    logo.picture =
        yuvFromRgb(rgb, ColourMatrix::kBt601, ColourRange::kLimited, watermark::kFormatPlanar);
    uint8_t* luma = logo.picture.luma();
    // Must follow the conversion, which writes all the luma. Opaque black also converts to 16, the
    // same as a transparent sample, so moveOffKeyValues then needs `opaque` to tell them apart and
    // lift the former to 17.
    for (size_t i = 0; i < opaque.size(); ++i) {
        if (opaque[i] == 0) luma[i] = kTransparentLumaOut;
    }
    logo.moved = moveOffKeyValues(luma, opaque.data(), w, h);
    // Chroma where a whole 2 x 2 block is transparent is neutral, as in the built-in logo.
    uint8_t* u = luma + logo.picture.lumaBytes();
    uint8_t* v = u + logo.picture.lumaBytes() / 4;
    for (int32_t y = 0; y < h / 2; ++y) {
        for (int32_t x = 0; x < w / 2; ++x) {
            // Equals row 2y, column 2x of the luma: with w = 8, x = 1 and y = 1 it is 18, which is
            // row 2, column 2.
            const size_t top = 2 * (static_cast<size_t>(y) * w + static_cast<size_t>(x));
            // One opaque pixel is enough to keep the converted chroma, since the four pixels share
            // that sample.
            if (opaque[top] | opaque[top + 1] | opaque[top + w] | opaque[top + w + 1]) continue;
            u[static_cast<size_t>(y) * (w / 2) + x] = 128;
            v[static_cast<size_t>(y) * (w / 2) + x] = 128;
        }
    }
    return logo;
}

LogoCheck checkLogo(const YuvImage& picture) {
    LogoCheck check;
    check.samples = static_cast<int64_t>(picture.lumaBytes());
    int32_t left = picture.width, top = picture.height, right = -1, bottom = -1;
    const uint8_t* luma = picture.luma();
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            if (isTransparentLuma(luma[static_cast<size_t>(y) * picture.width + x])) {
                ++check.transparent;
                continue;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // `right` is still -1 when no sample was opaque; the rectangle and the edge flags then keep
    // their zero and false defaults. Otherwise both ends count: opaque columns 3 to 10 give a
    // width of 8.
    if (right >= 0) {
        check.opaqueLeft = left;
        check.opaqueTop = top;
        check.opaqueWidth = right - left + 1;
        check.opaqueHeight = bottom - top + 1;
        check.touchesLeft = left == 0;
        check.touchesTop = top == 0;
        check.touchesRight = right == picture.width - 1;
        check.touchesBottom = bottom == picture.height - 1;
    }
    return check;
}

}  // namespace zevcam::tool
