// Inputs compared sample for sample.

#include "tools/images/image_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zevcam::tool {
namespace {

constexpr double kMaxSample = 255.0;
// The difference picture: the first input's luma at a third of its brightness, each differing
// pixel red, brighter the larger its difference.
constexpr int kDimmed = 3;
constexpr int kRedBase = 128;
// Added to kRedBase per step of difference: 1 gives 136, 15 gives 248, and from 16 on the red is
// held at 255.
constexpr int kRedPerStep = 8;

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// One plane of two frames: `rows` rows of `cols` samples, `pitch` bytes apart in both, each
// sample standing for `scale` x `scale` pixels. Adds its error to `plane` and marks the largest
// difference over each pixel in `marks` (a pixel grid `markWidth` wide and `markHeight` high).
struct PlaneView {
    const uint8_t* a;
    const uint8_t* b;
    int32_t cols;
    int32_t rows;
    int32_t pitch;  // in bytes; `cols` * step for an RGB picture
    int32_t step;   // bytes per sample position (3 for RGB, 1 for a plane)
    int32_t scale;
};

// Measures one pair of frames. The totals go into the shared Comparison through each add(), while
// mMarks and mLargest belong to this frame alone, so a new comparer is made per frame and draw()
// is called after the last add().
class FrameComparer {
public:
    FrameComparer(Comparison& result, int64_t frame, int32_t width, int32_t height)
        : mResult(result), mFrame(frame), mWidth(width), mHeight(height) {
        mMarks.assign(static_cast<size_t>(width) * height, 0);
    }

    void add(size_t planeIndex, const PlaneView& view) {
        PlaneDifference& plane = mResult.planes[planeIndex];
        plane.samples += static_cast<uint64_t>(view.cols) * view.rows * view.step;
        const size_t rowBytes = static_cast<size_t>(view.cols) * view.step;
        for (int32_t y = 0; y < view.rows; ++y) {
            const uint8_t* ra = view.a + static_cast<size_t>(y) * view.pitch;
            const uint8_t* rb = view.b + static_cast<size_t>(y) * view.pitch;
            // Equal rows add no error and no mark, so the whole row is passed over at once.
            if (std::memcmp(ra, rb, rowBytes) == 0) continue;
            for (int32_t x = 0; x < view.cols; ++x) {
                int diff = 0;
                for (int32_t c = 0; c < view.step; ++c) {
                    const int d = std::abs(int{ra[x * view.step + c]} - int{rb[x * view.step + c]});
                    plane.squaredError += static_cast<uint64_t>(d) * d;
                    // For RGB the pixel's mark is the largest of its three channel differences: 2,
                    // 7 and 0 add 53 to the squared error but count as 7.
                    diff = std::max(diff, d);
                }
                if (diff == 0) continue;
                plane.largest = std::max(plane.largest, diff);
                // Strictly greater, so among equal differences the first one met is reported: the
                // earliest frame, then y before u, v and rgb, then row by row from the top.
                if (diff > mResult.largest) {
                    mResult.largest = diff;
                    mResult.largestPlane = plane.name;
                    mResult.largestFrame = mFrame;
                    mResult.largestX = x;
                    mResult.largestY = y;
                }
                mLargest = std::max(mLargest, diff);
                // A chroma sample at (5, 3) has scale 2 and covers the pixels from (10, 6) to (11,
                // 7).
                mark(x * view.scale, y * view.scale, view.scale, diff);
            }
        }
    }

    int largest() const { return mLargest; }

    // The picture of this frame's differences over `luma` (`mWidth` x `mHeight` samples, rows
    // `lumaPitch` apart; cropped pixels beyond it are black).
    RgbImage draw(const uint8_t* luma, int32_t lumaWidth, int32_t lumaHeight) const {
        RgbImage picture;
        picture.width = mWidth;
        picture.height = mHeight;
        picture.rgb.assign(static_cast<size_t>(mWidth) * mHeight * 3, 0);
        for (int32_t y = 0; y < mHeight; ++y) {
            for (int32_t x = 0; x < mWidth; ++x) {
                uint8_t* px = &picture.rgb[(static_cast<size_t>(y) * mWidth + x) * 3];
                const int diff = mMarks[static_cast<size_t>(y) * mWidth + x];
                if (diff != 0) {
                    px[0] = static_cast<uint8_t>(std::min(255, kRedBase + kRedPerStep * diff));
                    continue;
                }
                // Only odd-sided pictures have pixels beyond the luma; they stay black unless the
                // RGB comparison marked them.
                if (x < lumaWidth && y < lumaHeight) {
                    const auto grey =
                        static_cast<uint8_t>(luma[static_cast<size_t>(y) * lumaWidth + x] / kDimmed);
                    px[0] = px[1] = px[2] = grey;
                }
            }
        }
        return picture;
    }

private:
    void mark(int32_t x0, int32_t y0, int32_t scale, int diff) {
        // x1 and y1 are exclusive and held inside the picture, so a block at the edge is cut, not
        // written past mMarks.
        const int32_t x1 = std::min(x0 + scale, mWidth);
        const int32_t y1 = std::min(y0 + scale, mHeight);
        if (x1 <= x0 || y1 <= y0) return;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                uint8_t& m = mMarks[static_cast<size_t>(y) * mWidth + x];
                // Y, U, V and RGB may all mark the same pixel; the largest difference stays.
                m = static_cast<uint8_t>(std::max<int>(m, diff));
            }
        }
        Comparison& r = mResult;
        // A width of 0 means no difference so far: the first block sets the rectangle, as joining
        // it with the initial 0, 0 corner would stretch it to the picture's origin.
        if (r.width == 0) {
            r.left = x0;
            r.top = y0;
            r.width = x1 - x0;
            r.height = y1 - y0;
            return;
        }
        // The far edges are worked out before left and top change. A rectangle at left 10 of width
        // 4 joined with a block from 6 to 8 keeps its right edge at 14, so it becomes left 6,
        // width 8.
        const int32_t right = std::max(r.left + r.width, x1);
        const int32_t bottom = std::max(r.top + r.height, y1);
        r.left = std::min(r.left, x0);
        r.top = std::min(r.top, y0);
        r.width = right - r.left;
        r.height = bottom - r.top;
    }

    Comparison& mResult;
    int64_t mFrame;
    int32_t mWidth;
    int32_t mHeight;
    std::vector<uint8_t> mMarks;  // per pixel: the largest difference over it
    int mLargest = 0;
};

// Reads the rest of `reader` to count its frames; -1 with `error` set when one is damaged.
int64_t countRest(FrameReader& reader, int64_t counted, std::string& error) {
    YuvImage frame;
    int status = 0;
    while ((status = reader.next(frame, error)) == 1) ++counted;
    return status < 0 ? -1 : counted;
}

}  // namespace

std::optional<double> PlaneDifference::psnr() const {
    // Empty stands for an infinite ratio, or for no samples at all. As an example of a value, a
    // difference of 1 in each sample gives a mean of 1 and 48.13 dB.
    if (squaredError == 0 || samples == 0) return std::nullopt;
    const double mse = static_cast<double>(squaredError) / static_cast<double>(samples);
    return 10.0 * std::log10(kMaxSample * kMaxSample / mse);
}

bool Comparison::passes(double psnrMin) const {
    if (!mismatch.empty()) return false;
    return std::all_of(planes.begin(), planes.end(), [psnrMin](const PlaneDifference& plane) {
        const std::optional<double> db = plane.psnr();
        // A plane without a value has no error and passes whatever the limit.
        return !db || *db >= psnrMin;
    });
}

std::optional<Comparison> compareInputs(FrameReader& a, FrameReader& b, bool draw,
                                        std::string& error) {
    Comparison result;
    const bool pictures = a.isPicture() && b.isPicture();
    for (const char* name : {"y", "u", "v"}) result.planes.push_back({name});
    if (pictures) result.planes.push_back({"rgb"});
    if (pictures &&
        (a.pictureWidth() != b.pictureWidth() || a.pictureHeight() != b.pictureHeight())) {
        result.mismatch = "the first is " + sizeText(a.pictureWidth(), a.pictureHeight()) +
                          ", the second " + sizeText(b.pictureWidth(), b.pictureHeight());
        return result;
    }
    YuvImage fa;
    YuvImage fb;
    int largestSoFar = 0;
    for (;;) {
        const int sa = a.next(fa, error);
        if (sa < 0) return std::nullopt;
        const int sb = b.next(fb, error);
        if (sb < 0) return std::nullopt;
        if (sa == 0 || sb == 0) {
            if (sa == sb) break;
            // One frame of the longer input is already read, hence frames + 1: with 2 compared and
            // a third in one input only, the count starts at 3. Reading on also finds damage in
            // the remainder, which fails the comparison.
            const int64_t more = countRest(sa == 0 ? b : a, result.frames + 1, error);
            if (more < 0) return std::nullopt;
            result.mismatch = "the first holds " + std::to_string(sa == 0 ? result.frames : more) +
                              " frames, the second " +
                              std::to_string(sa == 0 ? more : result.frames);
            break;
        }
        if (fa.width != fb.width || fa.height != fb.height) {
            result.mismatch = "frame " + std::to_string(result.frames) + " of the first is " +
                              sizeText(fa.width, fa.height) + ", of the second " +
                              sizeText(fb.width, fb.height);
            break;
        }
        // Pictures use their stored size so that RGB differences in a cropped last column or row
        // still have a mark.
        const int32_t w = pictures ? a.pictureWidth() : fa.width;
        const int32_t h = pictures ? a.pictureHeight() : fa.height;
        FrameComparer frame(result, result.frames, w, h);
        const size_t luma = fa.lumaBytes();
        const int32_t cw = fa.width / 2;
        const int32_t ch = fa.height / 2;
        frame.add(0, {fa.bytes.data(), fb.bytes.data(), fa.width, fa.height, fa.width, 1, 1});
        frame.add(1, {fa.bytes.data() + luma, fb.bytes.data() + luma, cw, ch, cw, 1, 2});
        // In I420 U follows the luma and V follows U, each a quarter of the luma in size.
        frame.add(2, {fa.bytes.data() + luma + luma / 4, fb.bytes.data() + luma + luma / 4, cw, ch,
                      cw, 1, 2});
        if (pictures) {
            frame.add(3, {a.rgb().rgb.data(), b.rgb().rgb.data(), w, h, w * 3, 3, 1});
        }
        if (frame.largest() > 0) ++result.differingFrames;
        // largestSoFar holds the earlier frames only; result.largest already includes this one
        // after add() and could not tell whether it rose. Frame 0 is drawn regardless, so equal
        // inputs give a picture too.
        if (draw && (result.frames == 0 || frame.largest() > largestSoFar)) {
            result.picture = frame.draw(fa.bytes.data(), fa.width, fa.height);
        }
        largestSoFar = std::max(largestSoFar, frame.largest());
        ++result.frames;
    }
    return result;
}

}  // namespace zevcam::tool
