// Batches of keyed and colour marks stamped through PreparedMarks and PreparedColourMarks.

#include "tools/images/batch_stamper.h"

#include <algorithm>
#include <ctime>

#include "tools/images/placement_plan.h"

namespace zevcam::tool {

// Keeps the words of each text mark, prepares drawing objects for one frame geometry, and runs
// them over frames. The usual order is setFrame, which only stores words, then stamp, which calls
// prepareFor before drawing. Pictures are drawn by a list of passes and texts by one further
// object after them. The two halves meet in the batch's records: layoutTexts writes the measured
// text sizes there, and preparePictures reads them to place marks and split passes, so layout has
// to come first. layoutTextMarks runs the same layout without drawing.
BatchStamper::BatchStamper(const MarksBatch* marks) : mMarks(marks) {
    if (mMarks == nullptr) return;
    mWords.resize(static_cast<size_t>(mMarks->count()));
    for (int32_t i = 0; i < mMarks->count(); ++i) {
        if (mMarks->isText(i)) mWords[static_cast<size_t>(i)] = mMarks->text(i).words.source;
    }
}

// Resolves and checks the words without touching the prepared objects; they reach the screen text
// only when prepareFor next runs layoutTexts. Without a batch there is nothing to resolve, so the
// call succeeds.
bool BatchStamper::setFrame(int64_t frame, const TextContext& context, std::string& error) {
    if (mMarks == nullptr) return true;
    for (int32_t i = 0; i < mMarks->count(); ++i) {
        if (!mMarks->isText(i)) continue;
        const TextEntry& entry = mMarks->text(i);
        std::string why;
        std::optional<std::string> words =
            resolveText(entry.words, context, frame, entry.missingEmpty, why);
        const std::string name = "mark " + std::to_string(i);
        if (!words) {
            error = name;
            error.append(": ").append(why);
            return false;
        }
        if (words->size() > static_cast<size_t>(watermark::PreparedTextMarks::kMaxTextCharacters)) {
            // Counted in code points only when the bytes alone do not settle it.
            size_t points = 0;
            // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). For "é", bytes C3
            // A9, C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, giving one character.
            for (const char c : *words) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (points > static_cast<size_t>(watermark::PreparedTextMarks::kMaxTextCharacters)) {
                error = name + ": its text of " + std::to_string(points) +
                        " characters is longer than " +
                        std::to_string(watermark::PreparedTextMarks::kMaxTextCharacters);
                return false;
            }
        }
        if (words->find_first_of("\r\n") != std::string::npos) {
            error = name + ": its text holds a line break; a text mark is one line";
            return false;
        }
        // Reached only after the checks above, so a mark that fails keeps its former words, while
        // marks before it in the batch already hold their new ones.
        mWords[static_cast<size_t>(i)] = std::move(*words);
    }
    return true;
}

bool BatchStamper::prepareFor(YuvImage& frame, std::string* error) {
    // mPrepared forces the first preparation, when the remembered values are still defaults that a
    // real frame could happen to match.
    const bool geometryChanged = !mPrepared || frame.width != mWidth || frame.height != mHeight ||
                                 frame.format != mFormat || frame.matrix != mMatrix ||
                                 frame.range != mRange;
    if (geometryChanged) {
        // prepare lays out the texts and builds the passes itself. In the other branch the passes
        // are rebuilt only if a text changed size; new words of the same size keep them.
        prepare(frame);
    } else if (mTexts && layoutTexts()) {
        preparePictures(frame);
    }
    for (const TextPlacement& t : textPlacements()) {
        // A text exactly as wide as the frame passes. Only the width is compared, not the position
        // or the height.
        if (t.rect.width <= frame.width) continue;
        if (error != nullptr) {
            *error = "mark " + std::to_string(t.index) + ": its text \"" + t.text + "\" is " +
                     std::to_string(t.rect.width) + " pixels wide, wider than the " +
                     std::to_string(frame.width) + "-pixel frame";
        }
        return false;
    }
    return true;
}

bool BatchStamper::stamp(YuvImage& frame, std::string* error) {
    if (!prepareFor(frame, error)) return false;
    watermark::ImageBuffer d = frame.descriptor();
    // With no batch, preparePictures leaves exactly one pass, the logo, so front() is valid here;
    // it takes the host descriptor it was prepared with.
    if (mMarks == nullptr) {
        const zevcam::ImageBuffer host = frame.hostDescriptor();
        return mPasses.front().keyed->stamp(&host);
    }
    // The first refusal ends the call, and what earlier passes drew stays in the frame.
    for (const Pass& pass : mPasses) {
        if (pass.keyed ? !pass.keyed->stamp(&d) : !pass.colour->stamp(&d)) return false;
    }
    return !mTexts || mTexts->stamp(&d);
}

std::vector<BatchStamper::TextPlacement> BatchStamper::textPlacements() const {
    std::vector<TextPlacement> out;
    if (mMarks == nullptr || !mTexts) return out;
    for (int32_t i = 0; i < mMarks->count(); ++i) {
        if (!mMarks->isText(i)) continue;
        WatermarkRect rect{};
        // Texts that got no placement are left out, so the result can be shorter than the batch;
        // use `index`, not the position in the vector, to find the mark.
        if (!mTexts->placement(i, &rect)) continue;
        out.push_back({i, mWords[static_cast<size_t>(i)], rect});
    }
    return out;
}

// Needs mTexts to exist. All words are set before any rectangle is read, so the sizes belong to
// one consistent set of words.
bool BatchStamper::layoutTexts() {
    bool changed = false;
    for (int32_t i = 0; i < mMarks->count(); ++i) {
        if (mMarks->isText(i)) mTexts->setText(i, mWords[static_cast<size_t>(i)].c_str());
    }
    for (int32_t i = 0; i < mMarks->count(); ++i) {
        if (!mMarks->isText(i)) continue;
        WatermarkRect rect{};
        // A text without a placement is recorded as 0 x 0, which also counts as a change if it had
        // a size before.
        if (!mTexts->placement(i, &rect)) rect = WatermarkRect{};
        const Watermark& wm = mMarks->record(i);
        if (wm.image.width != rect.width || wm.image.height != rect.height) {
            mMarks->sizeText(i, rect.width, rect.height);
            changed = true;
        }
    }
    // Goes up by one per call, however many texts changed size.
    if (changed) ++mLayouts;
    return changed;
}

// Only the frame's geometry, matrix and range are read; its planes are neither read nor written.
void BatchStamper::prepare(YuvImage& frame) {
    mPrepared = true;
    mWidth = frame.width;
    mHeight = frame.height;
    mFormat = frame.format;
    mMatrix = frame.matrix;
    mRange = frame.range;
    if (mMarks != nullptr && mMarks->hasText()) {
        // Every text mark, placed by its own record; the pictures only anchor here.
        const int32_t count = mMarks->count();
        // The three arrays run parallel to the batch, with an empty TextMark for a picture, so
        // that an index means the same mark everywhere.
        std::vector<Watermark> records(static_cast<size_t>(count));
        std::vector<watermark::TextMark> texts(static_cast<size_t>(count));
        std::vector<std::vector<const char*>> fonts(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const auto k = static_cast<size_t>(i);
            records[k] = mMarks->isText(i) ? mMarks->textRecord(i) : mMarks->record(i);
            texts[k] = watermark::TextMark{};
            if (!mMarks->isText(i)) continue;
            const TextEntry& e = mMarks->text(i);
            for (const std::string& f : e.fonts) fonts[k].push_back(f.c_str());
            texts[k] = watermark::TextMark{mWords[k].c_str(),
                                           fonts[k].data(),
                                           static_cast<int32_t>(fonts[k].size()),
                                           0,
                                           e.fill,
                                           e.outline,
                                           e.outlineWidth,
                                           e.box,
                                           e.boxPadding};
        }
        // A picture before a text that the text's walk places is given as no picture: it
        // anchors, and its own pass draws it.
        mTexts.emplace(frame.descriptor(), frame.matrix, frame.range, records.data(), nullptr,
                       texts.data(), count);
        // The result can be ignored because the passes are built below in either case; the call
        // must still come first, since they depend on the sizes it writes.
        layoutTexts();
    }
    preparePictures(frame);
}

void BatchStamper::preparePictures(YuvImage& frame) {
    mPasses.clear();
    if (mMarks == nullptr) {
        mPasses.push_back({watermark::PreparedMarks::logo(frame.hostDescriptor()), std::nullopt});
        return;
    }
    const watermark::ImageBuffer geometry = frame.descriptor();
    const MarksBatch& marks = *mMarks;
    const int32_t count = marks.count();
    // With keyed marks alone no splitting is needed: one pass takes the batch's records as they
    // are.
    if (!marks.hasColour() && !marks.hasText()) {
        mPasses.push_back(
            {watermark::PreparedMarks(geometry, marks.records(), count), std::nullopt});
        return;
    }
    // The batch stops where its walk stops; a run beyond that is never reached.
    int32_t reached = count;
    for (const PlannedMark& mark : planBatch(frame.width, frame.height, marks)) {
        if (!mark.placed) {
            // The unplaced mark itself is still counted: if mark 3 of 6 is the first without a
            // place, reached is 4 and no run starts at mark 4 or 5.
            reached = mark.index + 1;
            break;
        }
    }
    std::vector<watermark::RgbaPicture> pictures(static_cast<size_t>(count));
    // One buffer per mark, so filling one blank does not move another that a run already points
    // to.
    std::vector<std::vector<uint8_t>> blanks(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        pictures[static_cast<size_t>(i)] = marks.colourPicture(i);
    }
    int32_t start = 0;
    // Cuts the batch into runs of one kind. For keyed, keyed, colour, colour, text, the runs are
    // [0, 2) and [2, 4), and the text is skipped.
    while (start < reached) {
        // Text marks are drawn by their own object: in a pass of pictures they are planeless.
        if (marks.isText(start)) {
            ++start;
            continue;
        }
        const bool colour = marks.isColour(start);
        int32_t end = start + 1;
        while (end < count && !marks.isText(end) && marks.isColour(end) == colour) ++end;
        // The marks before the run are placed for the run's anchors; their pictures left out.
        if (colour) {
            std::vector<watermark::RgbaPicture> run(pictures.begin(), pictures.begin() + end);
            for (int32_t i = 0; i < start; ++i) {
                if (marks.isColour(i)) continue;
                const Watermark& wm = marks.record(i);
                std::vector<uint8_t>& blank = blanks[static_cast<size_t>(i)];
                // Zeroed RGBA is fully transparent, yet keeps the mark's size for anchoring: a 10
                // x 4 mark takes 160 bytes with a stride of 40. Widening before multiplying keeps
                // the product out of 32-bit arithmetic.
                blank.assign(size_t(wm.image.width) * size_t(wm.image.height) * 4, 0);
                run[static_cast<size_t>(i)] = {blank.data(), wm.image.width, wm.image.height,
                                               wm.image.width * 4};
            }
            mPasses.push_back(
                {std::nullopt, watermark::PreparedColourMarks(geometry, frame.matrix, frame.range,
                                                              marks.records(), run.data(), end)});
        } else {
            std::vector<Watermark> run(marks.records(), marks.records() + end);
            // A colour mark's record has no planes already: placed, nothing stamped.
            mPasses.push_back({watermark::PreparedMarks(geometry, run.data(), end), std::nullopt});
        }
        start = end;
    }
}

// The stamper is temporary, but the sizes outlive it in the records of `marks`, where a later
// planBatch finds them.
std::vector<BatchStamper::TextPlacement> layoutTextMarks(const MarksBatch& marks, int32_t width,
                                                         int32_t height) {
    if (!marks.hasText()) return {};
    BatchStamper stamper(&marks);
    TextContext context;
    context.start = std::time(nullptr);
    std::string unused;
    stamper.setFrame(0, context, unused);
    // Only the geometry is read: no planes are needed.
    YuvImage frame;
    frame.width = width;
    frame.height = height;
    frame.format = watermark::kFormatPlanar;
    // The result is not used: the layout is done before the width check, so a text wider than the
    // frame is still sized and returned.
    stamper.prepareFor(frame, nullptr);
    return stamper.textPlacements();
}

}  // namespace zevcam::tool
