// Placements from the compositor's internals: calcWatermarkRect places each mark, and the anchor
// list is kept as fusionWatermarks keeps it (entry 0 the frame, entry k the rectangle handed back
// for mark k - 1, an empty one as computed, a stamped one with its size rounded to even).

#include "images/placement_plan.h"

#include <cstdio>
#include <cstring>

#include "watermark/compositor.h"

namespace zevcam::tool {

std::vector<PlannedMark> planBatch(int32_t width, int32_t height, const Watermark* marks,
                                   int32_t count) {
    std::vector<PlannedMark> plan(static_cast<size_t>(count > 0 ? count : 0));
    std::vector<WatermarkRect> anchors(plan.size(), WatermarkRect{});
    if (!anchors.empty()) anchors[0] = WatermarkRect{0, 0, width, height};
    bool stopped = false;
    for (int32_t i = 0; i < count; ++i) {
        const Watermark& wm = marks[i];
        PlannedMark& mark = plan[static_cast<size_t>(i)];
        mark.index = i;
        mark.label.assign(wm.label, strnlen(wm.label, sizeof(wm.label)));
        if (stopped) continue;
        if (wm.sizeAnchor < 0 || wm.sizeAnchor > i) {
            mark.stop = "invalid size anchor " + std::to_string(wm.sizeAnchor);
            stopped = true;
            continue;
        }
        if (wm.pivotAnchor < 0 || wm.pivotAnchor > i) {
            mark.stop = "invalid pivot anchor " + std::to_string(wm.pivotAnchor);
            stopped = true;
            continue;
        }
        const WatermarkRect& pivot = anchors[static_cast<size_t>(wm.pivotAnchor)];
        const WatermarkRect& size = anchors[static_cast<size_t>(wm.sizeAnchor)];
        WatermarkRect rect{};
        watermark::calcWatermarkRect(wm, WatermarkAnchor{pivot, size.width, size.height}, rect);
        mark.placed = true;
        if (rect.width < 1 || rect.height < 1) {
            mark.empty = true;
        } else {
            rect.width = watermark::roundUpToEven(rect.width);
            rect.height = watermark::roundUpToEven(rect.height);
            const int64_t left = rect.x;
            const int64_t top = rect.y;
            const int64_t right = left + rect.width;
            const int64_t bottom = top + rect.height;
            const bool inside = left >= 0 && top >= 0 && right <= width && bottom <= height;
            const bool meets = left < width && top < height && right > 0 && bottom > 0;
            mark.outside = !meets;
            mark.clipped = meets && !inside;
        }
        mark.rect = rect;
        if (i + 1 < count) anchors[static_cast<size_t>(i) + 1] = rect;
    }
    return plan;
}

Watermark builtInLogoRecord() {
    Watermark wm{};
    std::snprintf(wm.label, sizeof(wm.label), "%s", "varlo");
    wm.image.yuv[0] = logo_88x320_i420;
    wm.image.format = watermark::kFormatPlanar;
    wm.image.width = watermark::kLogoWidth;
    wm.image.height = watermark::kLogoHeight;
    wm.image.info(false);
    wm.image.data();
    wm.sizeAnchor = 0;
    wm.sizeAnchorSide = watermark::kSideLonger;
    wm.sizeSide = watermark::kSideLonger;
    wm.sizeSideFactor = 0.2f;
    wm.pivotX = watermark::kSideWidth;
    wm.pivotFactorX = 0.0f;
    wm.pivotY = watermark::kSideHeight;
    wm.pivotFactorY = 0.0f;
    wm.pivotAnchor = 0;
    wm.anchorPivotX = watermark::kSideShorter;
    wm.anchorPivotFactorX = 0.1f;
    wm.anchorPivotY = watermark::kSideShorter;
    wm.anchorPivotFactorY = 0.1f;
    return wm;
}

std::vector<PlanFrameSize> defaultPlanSizes() {
    return {{4000, 3000}, {3000, 4000}, {1920, 1080}, {1080, 1920}, {640, 480}, {960, 120}};
}

std::vector<std::string> planFlags(const PlannedMark& mark) {
    if (!mark.placed) return {"not placed"};
    if (mark.empty) return {"empty"};
    if (mark.outside) return {"outside"};
    if (mark.clipped) return {"clipped"};
    return {};
}

}  // namespace zevcam::tool
