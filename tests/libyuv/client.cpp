// A libyuv client, built twice from this source: against libzevcam.so alone and against Debian's
// libyuv. It converts a small picture with each colour-matrix table, masks the CPU flags and reads
// them back through the inline TestCpuFlag, and decodes small JPEG pictures with MJpegDecoder,
// printing one line per call (return values, the decoder's answers, digests of the outputs).
// compare_reports.cmake requires the two reports to be equal line for line. The checks that need
// no second build are made here: a failed one is reported on stderr and the exit status is 1.

#include <libyuv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>  // after <cstddef> and <cstdio>, which it needs and does not include
// clang-format on

// <libyuv/cpu_id.h> declares it inside its inline functions only.
namespace libyuv {
// C linkage makes this the same object as the block-scope declaration in the header, so a direct
// read here and the inline TestCpuFlag look at one variable.
extern "C" int cpu_info_;
}  // namespace libyuv

namespace {

// Raised by check() and read at the end of main for the closing line and the exit status.
int failures = 0;

// Records a failure and lets the run go on, so one bad result does not cut the report short. The
// message goes to stderr, which keeps it out of the report lines on stdout.
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what.c_str());
        ++failures;
    }
}

// FNV-1a, 64 bits: a digest of an output for the report.
uint64_t digest(const uint8_t* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
    // The byte is mixed in before the multiplication, the order that makes this the 1a variant,
    // and the product wraps at 64 bits. Passing an earlier result as `hash` continues it, so
    // pieces hashed in turn give the digest of their concatenation. Zero bytes return `hash`
    // unchanged.
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 0x100000001b3ull;
    }
    return hash;
}

// Starts from the default basis, so an empty vector yields that basis.
uint64_t digest(const std::vector<uint8_t>& bytes) {
    return digest(bytes.data(), bytes.size());
}

// A picture whose rows and columns all differ: a gradient with a pseudo-random ripple.
std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        // A linear congruential step that wraps at 32 bits, so the same seed gives the same bytes
        // in both builds.
        state = state * 1664525u + 1013904223u;
        // The top five bits add 0 to 31 to a ramp of step 7, and the cast keeps the sum modulo
        // 256. With seed 1 the first state is 1015568748, whose top bits are 7, so byte 0 is 0 + 7
        // = 7.
        bytes[i] = static_cast<uint8_t>((i * 7) + (state >> 27));
    }
    return bytes;
}

// Not multiples of any vector width, so the row functions' remainder paths run too.
constexpr int kWidth = 34;
// Also leaves a short last iMCU row when decoding: 18 is 16 + 2 for 4:2:0 and 8 + 8 + 2 for the
// other samplings.
constexpr int kHeight = 18;
// Rounded up so that an odd last column would still have a chroma sample; here 35 / 2 gives 17,
// and the height below gives 19 / 2 = 9.
constexpr int kHalfWidth = (kWidth + 1) / 2;
constexpr int kHalfHeight = (kHeight + 1) / 2;

// Pairs the name printed in the report with a pointer to the library's own table, which is not
// copied.
struct Table {
    const char* name;
    const libyuv::YuvConstants* constants;
};

// The twelve tables of <libyuv/convert_argb.h>.
const Table kTables[] = {
    {"kYuvI601Constants", &libyuv::kYuvI601Constants},
    {"kYuvJPEGConstants", &libyuv::kYuvJPEGConstants},
    {"kYuvH709Constants", &libyuv::kYuvH709Constants},
    {"kYuvF709Constants", &libyuv::kYuvF709Constants},
    {"kYuv2020Constants", &libyuv::kYuv2020Constants},
    {"kYuvV2020Constants", &libyuv::kYuvV2020Constants},
    {"kYvuI601Constants", &libyuv::kYvuI601Constants},
    {"kYvuJPEGConstants", &libyuv::kYvuJPEGConstants},
    {"kYvuH709Constants", &libyuv::kYvuH709Constants},
    {"kYvuF709Constants", &libyuv::kYvuF709Constants},
    {"kYvu2020Constants", &libyuv::kYvu2020Constants},
    {"kYvuV2020Constants", &libyuv::kYvuV2020Constants},
};

// One feature bit to query and the name printed when it is set.
struct Flag {
    const char* name;
    int bit;
};

// The order here is the order of the names in each cpu line, so changing it changes the report.
const Flag kFlags[] = {
    {"ARM", libyuv::kCpuHasARM},           {"NEON", libyuv::kCpuHasNEON},
    {"X86", libyuv::kCpuHasX86},           {"SSE2", libyuv::kCpuHasSSE2},
    {"SSSE3", libyuv::kCpuHasSSSE3},       {"SSE41", libyuv::kCpuHasSSE41},
    {"AVX", libyuv::kCpuHasAVX},           {"AVX2", libyuv::kCpuHasAVX2},
    {"ERMS", libyuv::kCpuHasERMS},         {"FMA3", libyuv::kCpuHasFMA3},
    {"F16C", libyuv::kCpuHasF16C},         {"GFNI", libyuv::kCpuHasGFNI},
    {"AVX512BW", libyuv::kCpuHasAVX512BW},
};

// MaskCpuFlags runs in the library and stores cpu_info_ there; TestCpuFlag and the read of
// cpu_info_ below are this program's own code. Both must see one object.
void reportCpuFlags() {
    struct Mask {
        const char* name;
        int flags;
    };
    // Each mask is applied to the detected features, not to the previous mask's result, so the
    // entries do not narrow one another. The last one, with every bit set, leaves the full set
    // enabled for what runs next.
    const Mask masks[] = {
        {"C only", libyuv::kCpuInitialized},
        {"SSE2 and NEON at most", libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 |
                                      libyuv::kCpuHasARM | libyuv::kCpuHasNEON},
        {"all but AVX2", ~libyuv::kCpuHasAVX2},
        {"all", -1},
    };
    for (const Mask& mask : masks) {
        const int set = libyuv::MaskCpuFlags(mask.flags);
        // Compares the library's return value with this program's own read. If the program and the
        // library held separate copies of the variable, the store would not show up here.
        check(libyuv::cpu_info_ == set, std::string("cpu_info_ after MaskCpuFlags, ") + mask.name);
        std::string seen;
        for (const Flag& flag : kFlags) {
            const int tested = libyuv::TestCpuFlag(flag.bit);
            // TestCpuFlag returns the masked bit itself and not 0 or 1: with a set of 0x31 and a
            // bit of 0x20 the expected answer is 0x20.
            check(tested == (set & flag.bit),
                  std::string("TestCpuFlag(") + flag.name + ") after MaskCpuFlags, " + mask.name);
            if (tested != 0) seen += std::string(" ") + flag.name;
        }
        // A cpu_info_ of zero means "not detected yet" to TestCpuFlag, which would then run
        // detection again and undo the mask. This bit keeps the value nonzero even with no feature
        // enabled.
        check((set & libyuv::kCpuInitialized) != 0,
              std::string("MaskCpuFlags keeps the initialised bit, ") + mask.name);
        std::printf("cpu %s: MaskCpuFlags 0x%x; TestCpuFlag:%s\n", mask.name,
                    static_cast<unsigned>(set), seen.empty() ? " none" : seen.c_str());
    }
}

// Runs three conversions with each table, first on the C paths and then with the detected
// features, and prints a digest for each output. The planes use different seeds, so exchanging U
// and V would alter the input.
void reportMatrixConversions() {
    const std::vector<uint8_t> y = pattern(kWidth * kHeight, 1);
    const std::vector<uint8_t> u = pattern(kHalfWidth * kHalfHeight, 2);
    const std::vector<uint8_t> v = pattern(kHalfWidth * kHalfHeight, 3);
    const std::vector<uint8_t> u444 = pattern(kWidth * kHeight, 4);
    const std::vector<uint8_t> v444 = pattern(kWidth * kHeight, 5);
    // Interleaved chroma has 2 * 17 = 34 bytes a row and 306 in total. It is merged from the same
    // u and v planes, so NV12 carries the same picture as I420.
    std::vector<uint8_t> uv(2 * kHalfWidth * kHalfHeight);
    libyuv::MergeUVPlane(u.data(), kHalfWidth, v.data(), kHalfWidth, uv.data(), 2 * kHalfWidth,
                         kHalfWidth, kHalfHeight);

    // The size comes from the header this program was compiled with and the bytes from the linked
    // library, so a difference in a table shows on its own line before any pixels are involved.
    for (const Table& table : kTables) {
        std::printf(
            "table %s: %zu bytes, digest %016llx\n", table.name, sizeof(libyuv::YuvConstants),
            static_cast<unsigned long long>(digest(
                reinterpret_cast<const uint8_t*>(table.constants), sizeof(libyuv::YuvConstants))));
    }
    struct Mode {
        const char* name;
        int flags;
    };
    const Mode modes[] = {{"C", libyuv::kCpuInitialized}, {"SIMD", -1}};
    for (const Mode& mode : modes) {
        // Must come before the conversions, because the library chooses its row functions from
        // these flags inside each call.
        libyuv::MaskCpuFlags(mode.flags);
        for (const Table& table : kTables) {
            // The fixed fill gives any byte a conversion leaves unwritten a known value, so the
            // digest stays repeatable.
            std::vector<uint8_t> argb(kWidth * kHeight * 4, 0xa5);
            const int i420 = libyuv::I420ToARGBMatrix(y.data(), kWidth, u.data(), kHalfWidth,
                                                      v.data(), kHalfWidth, argb.data(), kWidth * 4,
                                                      table.constants, kWidth, kHeight);
            // Taken at once because the next conversion writes into the same buffer; the same
            // holds for the two digests below.
            const uint64_t i420Digest = digest(argb);
            const int i444 =
                libyuv::I444ToARGBMatrix(y.data(), kWidth, u444.data(), kWidth, v444.data(), kWidth,
                                         argb.data(), kWidth * 4, table.constants, kWidth, kHeight);
            const uint64_t i444Digest = digest(argb);
            const int nv12 =
                libyuv::NV12ToARGBMatrix(y.data(), kWidth, uv.data(), 2 * kHalfWidth, argb.data(),
                                         kWidth * 4, table.constants, kWidth, kHeight);
            const uint64_t nv12Digest = digest(argb);
            check(i420 == 0 && i444 == 0 && nv12 == 0,
                  std::string("conversions with ") + table.name);
            std::printf(
                "convert %s %s: I420ToARGBMatrix %d %016llx, I444ToARGBMatrix %d %016llx, "
                "NV12ToARGBMatrix %d %016llx\n",
                mode.name, table.name, i420, static_cast<unsigned long long>(i420Digest), i444,
                static_cast<unsigned long long>(i444Digest), nv12,
                static_cast<unsigned long long>(nv12Digest));
        }
    }
    // Lifts the mask so that the JPEG part runs with all detected features.
    libyuv::MaskCpuFlags(-1);
}

// Describes one JPEG to encode. The luma factors are applied for three components and ignored for
// greyscale.
struct Sampling {
    const char* name;
    int components;      // 3: YCbCr from RGB; 1: greyscale
    int lumaHorizontal;  // the luma component's sampling factors; chroma is 1 x 1
    int lumaVertical;
};

// A JPEG picture of the pattern, encoded by libjpeg with fixed settings.
std::vector<uint8_t> encodeJpeg(const Sampling& sampling) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr error{};
    // Has to be set before jpeg_create_compress, which already reports its errors through it.
    compress.err = jpeg_std_error(&error);  // exits with a message on an error
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer and size 0 makes libjpeg allocate and grow the output itself.
    // The pointer and size are final after jpeg_finish_compress, and the buffer then belongs to
    // this function.
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = kWidth;
    compress.image_height = kHeight;
    compress.input_components = sampling.components;
    compress.in_color_space = sampling.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space to be set already, and overwrites quality and sampling factors, so both
    // are set after it.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 90, TRUE);
    if (sampling.components == 3) {
        compress.comp_info[0].h_samp_factor = sampling.lumaHorizontal;
        compress.comp_info[0].v_samp_factor = sampling.lumaVertical;
        for (int c = 1; c < 3; ++c) {
            compress.comp_info[c].h_samp_factor = 1;
            compress.comp_info[c].v_samp_factor = 1;
        }
    }
    // TRUE writes the complete tables into the stream, so it can be decoded on its own.
    jpeg_start_compress(&compress, TRUE);
    const int stride = kWidth * sampling.components;
    std::vector<uint8_t> pixels = pattern(static_cast<size_t>(stride) * kHeight, 6);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. An RGB row is 34 *
    // 3 = 102 bytes, so row 2 starts at byte 204.
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = pixels.data() + static_cast<size_t>(compress.next_scanline) * stride;
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    // Copied out before the free below; jpeg_destroy_compress does not release a buffer obtained
    // through jpeg_mem_dest.
    std::vector<uint8_t> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return jpeg;
}

// Turns the decoder's answer into text for the report. A value that matches no constant gets a
// string of its own, distinct from "unknown".
const char* colorSpaceName(int colorSpace) {
    // The static data members, bound by reference: they must be objects of the library.
    const int& grey = libyuv::MJpegDecoder::kColorSpaceGrayscale;
    const int& ycbcr = libyuv::MJpegDecoder::kColorSpaceYCbCr;
    const int& rgb = libyuv::MJpegDecoder::kColorSpaceRgb;
    const int& cmyk = libyuv::MJpegDecoder::kColorSpaceCMYK;
    const int& ycck = libyuv::MJpegDecoder::kColorSpaceYCCK;
    const int& unknown = libyuv::MJpegDecoder::kColorSpaceUnknown;
    if (colorSpace == grey) return "grey";
    if (colorSpace == ycbcr) return "YCbCr";
    if (colorSpace == rgb) return "RGB";
    if (colorSpace == cmyk) return "CMYK";
    if (colorSpace == ycck) return "YCCK";
    if (colorSpace == unknown) return "unknown";
    return "none of the constants";
}

// State handed to hashRows through the opaque pointer. It carries the decoder because the
// callback's arguments give neither the component count nor the widths. The hash starts from the
// same basis as digest().
struct CallbackDigest {
    libyuv::MJpegDecoder* decoder;
    int calls = 0;
    int rows = 0;
    uint64_t hash = 0xcbf29ce484222325ull;
};

// Called by DecodeToCallback with successive bands of the picture. The hash runs on from band to
// band and from component to component, so it depends on how the rows are split between calls as
// well as on their content.
void hashRows(void* opaque, const uint8_t* const* data, const int* strides, int rows) {
    auto* state = static_cast<CallbackDigest*>(opaque);
    ++state->calls;
    state->rows += rows;
    for (int c = 0; c < state->decoder->GetNumComponents(); ++c) {
        const int vertical = state->decoder->GetVertSubSampFactor(c);
        const int width = state->decoder->GetComponentWidth(c);
        // `rows` counts picture rows, so subsampled components have fewer, rounded up. In 4:2:0 a
        // band of 16 gives 8 chroma rows and the last band of 2 gives 1, which makes the 9 of the
        // chroma plane.
        const int componentRows = (rows + vertical - 1) / vertical;
        for (int r = 0; r < componentRows; ++r) {
            // Hashes the component's width and not its stride, which leaves the padding at the end
            // of each row out of the digest.
            state->hash = digest(data[c] + static_cast<ptrdiff_t>(r) * strides[c],
                                 static_cast<size_t>(width), state->hash);
        }
    }
}

// Encodes one picture, then decodes it to buffers, through a callback and with the one-call
// functions, printing what each returns. `jpeg` has to outlive these steps because the decoder
// reads from those bytes while a frame is loaded.
void reportDecoder(const Sampling& sampling) {
    const std::vector<uint8_t> jpeg = encodeJpeg(sampling);
    std::printf("jpeg %s: %zu bytes, digest %016llx, ValidateJpeg %d\n", sampling.name, jpeg.size(),
                static_cast<unsigned long long>(digest(jpeg)),
                libyuv::ValidateJpeg(jpeg.data(), jpeg.size()));

    libyuv::MJpegDecoder decoder;
    const int loaded = decoder.LoadFrame(jpeg.data(), jpeg.size());
    check(loaded != 0, std::string("LoadFrame, ") + sampling.name);
    // The getters below describe a loaded frame, so there is nothing to report without one.
    if (loaded == 0) return;
    check(decoder.GetWidth() == kWidth && decoder.GetHeight() == kHeight,
          std::string("decoded size, ") + sampling.name);
    const int components = decoder.GetNumComponents();
    std::printf("decoder %s: %dx%d, colour space %s, %d components, %d scanlines per iMCU row\n",
                sampling.name, decoder.GetWidth(), decoder.GetHeight(),
                colorSpaceName(decoder.GetColorSpace()), components,
                decoder.GetImageScanlinesPerImcuRow());
    // Entries for absent components stay 0; a grey picture fills index 0 alone.
    int subsampleX[3] = {};
    int subsampleY[3] = {};
    std::vector<std::vector<uint8_t>> planes;
    // The second condition keeps the index inside the two arrays of three.
    for (int c = 0; c < components && c < 3; ++c) {
        subsampleX[c] = decoder.GetHorizSubSampFactor(c);
        subsampleY[c] = decoder.GetVertSubSampFactor(c);
        std::printf(
            "decoder %s component %d: sampling %dx%d, subsampling %dx%d, %dx%d, stride %d, "
            "size %d, %d scanlines per iMCU row\n",
            sampling.name, c, decoder.GetHorizSampFactor(c), decoder.GetVertSampFactor(c),
            subsampleX[c], subsampleY[c], decoder.GetComponentWidth(c),
            decoder.GetComponentHeight(c), decoder.GetComponentStride(c),
            decoder.GetComponentSize(c), decoder.GetComponentScanlinesPerImcuRow(c));
        // Planes are packed without padding, with chroma sizes rounded up: in 4:2:0 they hold 34 *
        // 18 = 612 bytes for luma and 17 * 9 = 153 for each chroma component.
        planes.emplace_back(
            static_cast<size_t>(decoder.GetComponentWidth(c)) * decoder.GetComponentHeight(c), 0xa5);
    }
    std::printf("decoder %s: subsampling type %d\n", sampling.name,
                static_cast<int>(libyuv::MJpegDecoder::JpegSubsamplingTypeHelper(
                    subsampleX, subsampleY, components)));

    std::vector<uint8_t*> pointers;  // DecodeToBuffers advances them
    for (auto& plane : planes) pointers.push_back(plane.data());
    const int buffers = decoder.DecodeToBuffers(pointers.data(), kWidth, kHeight);
    check(buffers != 0, std::string("DecodeToBuffers, ") + sampling.name);
    std::string line =
        "decoder " + std::string(sampling.name) + ": DecodeToBuffers " + std::to_string(buffers);
    // Goes through the planes and not the pointers, which no longer point at the start of the
    // data.
    for (const auto& plane : planes) {
        char hex[24];
        std::snprintf(hex, sizeof(hex), " %016llx", static_cast<unsigned long long>(digest(plane)));
        line += hex;
    }
    std::printf("%s\n", line.c_str());

    // Once decoded, the frame is loaded again for the next pass.
    check(decoder.LoadFrame(jpeg.data(), jpeg.size()) != 0,
          std::string("LoadFrame again, ") + sampling.name);
    CallbackDigest rows{&decoder};
    const int callback = decoder.DecodeToCallback(hashRows, &rows, kWidth, kHeight);
    // The row total must reach the picture height, which shows that the short last band was
    // delivered too.
    check(callback != 0 && rows.rows == kHeight, std::string("DecodeToCallback, ") + sampling.name);
    std::printf("decoder %s: DecodeToCallback %d, %d calls, %d rows, digest %016llx\n",
                sampling.name, callback, rows.calls, rows.rows,
                static_cast<unsigned long long>(rows.hash));
    check(decoder.UnloadFrame() != 0, std::string("UnloadFrame, ") + sampling.name);

    // The simple interface over the class.
    int width = 0;
    int height = 0;
    const int size = libyuv::MJPGSize(jpeg.data(), jpeg.size(), &width, &height);
    std::vector<uint8_t> i420(kWidth * kHeight + 2 * kHalfWidth * kHalfHeight, 0xa5);
    // The three planes share one buffer of 918 bytes: Y takes 612, U starts at 612 and V at 765.
    uint8_t* u = i420.data() + kWidth * kHeight;
    uint8_t* v = u + kHalfWidth * kHalfHeight;
    const int toI420 =
        libyuv::MJPGToI420(jpeg.data(), jpeg.size(), i420.data(), kWidth, u, kHalfWidth, v,
                           kHalfWidth, kWidth, kHeight, kWidth, kHeight);
    std::vector<uint8_t> argb(kWidth * kHeight * 4, 0xa5);
    const int toArgb = libyuv::MJPGToARGB(jpeg.data(), jpeg.size(), argb.data(), kWidth * 4, kWidth,
                                          kHeight, kWidth, kHeight);
    // MJPGSize and both conversions return 0 on success, unlike the decoder's methods above, where
    // nonzero is success.
    check(size == 0 && width == kWidth && height == kHeight && toI420 == 0 && toArgb == 0,
          std::string("MJPGSize, MJPGToI420, MJPGToARGB, ") + sampling.name);
    std::printf("mjpg %s: MJPGSize %d %dx%d, MJPGToI420 %d %016llx, MJPGToARGB %d %016llx\n",
                sampling.name, size, width, height, toI420,
                static_cast<unsigned long long>(digest(i420)), toArgb,
                static_cast<unsigned long long>(digest(argb)));
}

}  // namespace

// Runs the parts in a fixed order, since the report is compared line by line. The first two leave
// the CPU mask fully open, so the JPEG pictures are decoded with the detected features.
int main() {
    reportCpuFlags();
    reportMatrixConversions();
    const Sampling samplings[] = {
        {"4:2:0", 3, 2, 2},
        {"4:2:2", 3, 2, 1},
        {"4:4:4", 3, 1, 1},
        {"grey", 1, 1, 1},
    };
    for (const Sampling& sampling : samplings) reportDecoder(sampling);
    // The comparison also needs to know that the report is whole.
    std::printf("end of report: %d failed checks\n", failures);
    // Reduced to 0 or 1 because an exit status usually keeps just the low eight bits, where a
    // count of 256 would read as success.
    return failures == 0 ? 0 : 1;
}
