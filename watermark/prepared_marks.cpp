// Prepared marks: a batch placed and scaled once for a frame geometry, then key-copied into every
// frame of that geometry. Preparing goes through the batch and the placement of fusionWatermarks,
// so a prepared stamp writes the very samples that fusionWatermarks writes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <android/log.h>

#include <zevcam/detail/log.h>
#include <zevcam/watermark.h>

#include "internal/watermark/batch.h"
#include "internal/watermark/compositor.h"

#define ZEVCAM_PF_MODE 2
namespace watermark {

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// One mark's luma as it lands on the frame, already clipped to it: `rows` rows of `count`
// samples, packed, whose first sample goes `frameOffset` bytes from the frame's luma origin.
struct Mark {
    int64_t frameOffset;
    int64_t rows;
    size_t count;
    std::unique_ptr<uint8_t, FreeDeleter> luma;
    // Per row, the samples from the first to the last one that is not transparent.
    std::vector<uint32_t> begin;
    std::vector<uint32_t> end;
};

}  // namespace

struct ZEVCAM_HIDDEN PreparedMarks::Impl {
    ImageBuffer geometry;
    std::vector<Mark> marks;
    CopyKeyedRowsFn copyRows;  // chosen once for the batch
};

namespace {

using zevcam::detail::log;

constexpr char kStamp[] = "PreparedMarks::stamp";

// Each row's span of samples that are not transparent is rounded out to whole blocks of this
// many samples from the row's start (the widest keyed copy's block). The copy skips a transparent
// block for one test, while a span that starts or ends inside a block costs a part block more
// and splits the row differently from row to row: rounded, a hot stamp of the 2160p logo
// measured 3.1 us instead of 4.4 us.
constexpr size_t kSpanBlock = 32;

// The batch's step when preparing: each watermark placed and scaled on the geometry, and its
// visible luma kept instead of copied into a frame.
class PrepareStep final : public BatchStep {
public:
    PrepareStep(const ImageBuffer& geometry, std::vector<Mark>& marks)
        : mGeometry(geometry), mMarks(marks) {}

    WatermarkRect place(const Watermark& wm, const WatermarkAnchor& anchor) override {
        PlacedLuma placed = placeWatermark(mGeometry, wm, anchor, std::malloc);
        LumaClip clip{};
        if (placed.luma != nullptr &&
            clipToFrame(mGeometry, placed.rect.x, placed.rect.y, placed.cols, placed.rows, clip)) {
            keep(placed, clip);
        }
        std::free(placed.scratch);
        return placed.rect;
    }

private:
    // Keeps the visible part of `placed` as a packed region. A scaled picture that lies wholly on
    // the frame already is one, at the start of its buffer: the buffer is taken over, without its
    // unused chroma part, instead of copied.
    void keep(PlacedLuma& placed, const LumaClip& clip) {
        Mark mark{};
        mark.frameOffset = clip.row * int64_t{mGeometry.strides[0]} + clip.col;
        mark.rows = clip.rows;
        mark.count = clip.count;
        const size_t bytes = clip.count * static_cast<size_t>(clip.rows);
        const bool whole = placed.luma == placed.scratch && clip.srcCol == 0 && clip.srcRow == 0 &&
                           clip.count == static_cast<size_t>(placed.stride);
        if (whole) {
            void* kept = std::realloc(placed.scratch, bytes);
            mark.luma.reset(static_cast<uint8_t*>(kept != nullptr ? kept : placed.scratch));
            placed.scratch = nullptr;
        } else {
            mark.luma.reset(static_cast<uint8_t*>(std::malloc(bytes)));
            for (int64_t i = 0; i < clip.rows; ++i) {
                const uint8_t* from =
                    placed.luma + (clip.srcRow + i) * int64_t{placed.stride} + clip.srcCol;
                std::memcpy(mark.luma.get() + static_cast<size_t>(i) * clip.count, from, clip.count);
            }
        }
        mark.begin.resize(static_cast<size_t>(clip.rows));
        mark.end.resize(static_cast<size_t>(clip.rows));
        for (size_t i = 0; i < static_cast<size_t>(clip.rows); ++i) {
            const uint8_t* row = mark.luma.get() + i * clip.count;
            size_t b = 0;
            size_t e = clip.count;
            while (b < e && isTransparentLuma(row[b])) ++b;
            while (e > b && isTransparentLuma(row[e - 1])) --e;
            if (b < e) {
                b = b / kSpanBlock * kSpanBlock;
                e = std::min(clip.count, (e + kSpanBlock - 1) / kSpanBlock * kSpanBlock);
            }
            mark.begin[i] = static_cast<uint32_t>(b);
            mark.end[i] = static_cast<uint32_t>(e);
        }
        mMarks.push_back(std::move(mark));
    }

    const ImageBuffer& mGeometry;
    std::vector<Mark>& mMarks;
};

}  // namespace

PreparedMarks::PreparedMarks(const ImageBuffer& geometry, const Watermark* marks, int32_t count)
    : mImpl(new Impl{geometry, {}, rowKernels().copyKeyedRows}) {
    PrepareStep step(mImpl->geometry, mImpl->marks);
    runBatch(&geometry, marks, count, step);
}

PreparedMarks PreparedMarks::logo(const zevcam::ImageBuffer& geometry) {
    const ImageBuffer frame = describeHostFrame(geometry);
    const Watermark wm = logoWatermark();
    return PreparedMarks(frame, &wm, 1);
}

PreparedMarks::PreparedMarks(PreparedMarks&& other) noexcept
    : mImpl(std::exchange(other.mImpl, nullptr)) {}

PreparedMarks& PreparedMarks::operator=(PreparedMarks&& other) noexcept {
    if (this != &other) {
        delete mImpl;
        mImpl = std::exchange(other.mImpl, nullptr);
    }
    return *this;
}

PreparedMarks::~PreparedMarks() {
    delete mImpl;
}

bool PreparedMarks::stamp(ImageBuffer* frame) const {
    if (mImpl == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] nothing prepared: moved from", kStamp);
        return false;
    }
    if (frame == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] no frame", kStamp);
        return false;
    }
    const ImageBuffer& g = mImpl->geometry;
    if (!matchesPreparedGeometry(kStamp, *frame, g)) return false;
    if (frame->yuv[0] == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] frame without a luma plane", kStamp);
        return false;
    }

    const int64_t pitch = g.strides[0];
    for (const Mark& mark : mImpl->marks) {
        mImpl->copyRows(KeyedRows{frame->yuv[0] + mark.frameOffset, pitch, mark.luma.get(),
                                  mark.count, mark.begin.data(), mark.end.data(), mark.rows});
    }
    return true;
}

bool PreparedMarks::stamp(const zevcam::ImageBuffer* frame) const {
    if (frame == nullptr) return stamp(static_cast<ImageBuffer*>(nullptr));
    ImageBuffer described = describeHostFrame(*frame);
    return stamp(&described);
}

}  // namespace watermark
