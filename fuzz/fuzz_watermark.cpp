// Batches of watermarks with arbitrary placement fields on a small frame whose rows are
// surrounded by guard bytes: nothing but the frame's luma samples may change, and the same batch
// prepared once stamps the same bytes. Each picture is packed into exactly size() bytes that end
// where their mapping ends, so reading past a picture faults even inside code that the
// sanitizers do not instrument.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <android/log.h>

#include <zevcam/watermark.h>

namespace {

// Reads the fuzzer's bytes as a stream of fields; zeros once it runs dry.
class Input {
public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    template <typename T>
    T take() {
        T value{};
        const size_t n = mSize - mOffset < sizeof(T) ? mSize - mOffset : sizeof(T);
        std::memcpy(&value, mData + mOffset, n);
        mOffset += n;
        return value;
    }
    // A small integer in [low, high].
    int32_t small(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(take<uint16_t>() % static_cast<uint32_t>(high - low + 1));
    }
    // Any float, bounded so that a placement asks for at most a few hundred pixels; NaN and
    // infinities are kept, since the compositor must cope with them.
    float factor() {
        const float f = take<float>();
        if (f > 8.0f && f == f && f < 1e30f) return 8.0f;
        if (f < -8.0f && f > -1e30f) return -8.0f;
        return f;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mOffset = 0;
};

// `size` bytes followed by an inaccessible page.
class PageEndBytes {
public:
    explicit PageEndBytes(size_t size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page;
        mMapped = (dataPages + 1) * page;
        void* map =
            mmap(nullptr, mMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) std::abort();
        mBase = static_cast<uint8_t*>(map);
        if (mprotect(mBase + dataPages * page, page, PROT_NONE) != 0) std::abort();
        mData = mBase + dataPages * page - size;
    }
    ~PageEndBytes() { munmap(mBase, mMapped); }
    PageEndBytes(const PageEndBytes&) = delete;
    PageEndBytes& operator=(const PageEndBytes&) = delete;

    uint8_t* data() const { return mData; }

private:
    size_t mMapped = 0;
    uint8_t* mBase = nullptr;
    uint8_t* mData = nullptr;
};

constexpr uint8_t kGuard = 0xA5;
constexpr int kPad = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool kQuiet = (__android_log_set_minimum_priority(ANDROID_LOG_SILENT), true);
    (void)kQuiet;
    Input in(data, size);
    const int width = in.small(1, 48), height = in.small(1, 48);
    const int stride = width + kPad;
    // Luma rows with padding, a guard band before and after, chroma as a separate guarded block.
    std::vector<uint8_t> luma(static_cast<size_t>(stride) * (height + 2), kGuard);
    std::vector<uint8_t> chroma(static_cast<size_t>(stride) * height, kGuard);
    uint8_t* y = luma.data() + stride;
    for (int r = 0; r < height; ++r) std::memset(y + r * stride, 50, width);

    watermark::ImageBuffer frame{};
    frame.yuv[0] = y;
    frame.yuv[1] = frame.yuv[2] = chroma.data();
    frame.strides[0] = stride;
    frame.strides[1] = frame.strides[2] = stride;
    frame.format = in.small(0, 5);
    frame.width = width;
    frame.height = height;

    const int count = in.small(0, 3);
    std::vector<std::unique_ptr<PageEndBytes>> pictures(count);
    std::vector<Watermark> marks(count);
    for (int i = 0; i < count; ++i) {
        Watermark& w = marks[i];
        w.image.format = in.small(0, 5);
        w.image.width = in.small(0, 16);
        w.image.height = in.small(0, 16);
        w.image.info(false);
        const auto bytes = static_cast<size_t>(w.image.size());
        pictures[i] = std::make_unique<PageEndBytes>(bytes);
        for (size_t b = 0; b < bytes; ++b) pictures[i]->data()[b] = in.take<uint8_t>();
        w.image.yuv[0] = pictures[i]->data();
        w.image.data();
        w.sizeAnchor = in.small(-1, 3);
        w.sizeAnchorSide = in.small(-6, 2);
        w.sizeSide = in.small(-6, 64);
        w.sizeSideFactor = in.factor();
        w.pivotX = in.small(-6, 64);
        w.pivotFactorX = in.factor();
        w.pivotY = in.small(-6, 64);
        w.pivotFactorY = in.factor();
        w.pivotAnchor = in.small(-1, 3);
        w.anchorPivotX = in.small(-6, 64);
        w.anchorPivotFactorX = in.factor();
        w.anchorPivotY = in.small(-6, 64);
        w.anchorPivotFactorY = in.factor();
    }
    // The same batch prepared for the frame's geometry and stamped into a copy of the frame taken
    // before: it must give the same bytes, guards included.
    const std::vector<uint8_t> lumaBefore = luma;
    const watermark::PreparedMarks prepared(frame, marks.data(), count);
    if (luma != lumaBefore) std::abort();  // preparing wrote into the frame
    fusionWatermarks(&frame, marks.data(), count);

    std::vector<uint8_t> stampedLuma = lumaBefore;
    watermark::ImageBuffer copy = frame;
    copy.yuv[0] = stampedLuma.data() + stride;
    if (!prepared.stamp(&copy)) std::abort();
    if (stampedLuma != luma) std::abort();  // the prepared stamp differs from the batch's

    for (int r = -1; r <= height; ++r) {
        const uint8_t* row = y + r * stride;
        const int from = (r < 0 || r == height) ? 0 : width;
        for (int c = from; c < stride; ++c) {
            if (row[c] != kGuard) std::abort();  // a write outside the frame's luma samples
        }
    }
    for (uint8_t b : chroma) {
        if (b != kGuard) std::abort();  // chroma is never written
    }
    return 0;
}
