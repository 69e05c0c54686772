/*
 * Checks that PNG and JPEG bytes become textures on the current renderer, and that bad or
 * oversized input ends in an empty texture and a log line, not a fault. The fixture writes one
 * small picture in both formats and reads the bytes back; the tests pass them on whole, cut or
 * altered. Decode() takes the asynchronous path and pumps the loop until the task completes, while
 * DecodeNow, ProbeSize and DecodeToRgba are called directly.
 */
#include "RenderTestSupport.h"
#include "platform/core/LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/core/Task.h"
#include "platform/media/PictureDecoder.h"
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

using namespace qg;
using namespace rendertest;

namespace {

class PictureDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer_ = MakeHeadless();
        ASSERT_TRUE(renderer_);
        // Left half red, right half blue.
        auto colour = [](int x, int) { return x < 8 ? kRed : kBlue; };
        ASSERT_TRUE(WritePicture(dir_.Path() / "p.png", 16, 10, colour));
        ASSERT_TRUE(WritePicture(dir_.Path() / "p.jpg", 16, 10, colour, true));
        png_ = ReadBytes(dir_.Path() / "p.png");
        jpeg_ = ReadBytes(dir_.Path() / "p.jpg");
        ASSERT_GT(png_.size(), 24u);
        ASSERT_GT(jpeg_.size(), 24u);
    }

    // A task that does not complete in time or faults fails the test and yields an empty texture,
    // since Result() is read only after an unfaulted completion. Bad input must therefore complete
    // normally too.
    Texture Decode(std::vector<std::uint8_t> bytes) {
        Task<Texture> t;
        EXPECT_NO_THROW(t = PictureDecoder::DecodeAsync(std::move(bytes)));
        EXPECT_TRUE(loop_.PumpUntil([&] { return t.IsCompleted(); }, 5));
        EXPECT_FALSE(t.IsFaulted());
        return t.IsCompleted() && !t.IsFaulted() ? t.Result() : Texture{};
    }

    Loop loop_;
    TempDir dir_;
    std::unique_ptr<Renderer> renderer_;
    std::vector<std::uint8_t> png_, jpeg_;
};

} // namespace

TEST_F(PictureDecoderTest, DecodesPngAndJpegOffTheMainLoop) {
    Texture png = Decode(png_);
    ASSERT_TRUE(png.Valid());
    EXPECT_EQ(png.Width(), 16);
    EXPECT_EQ(png.Height(), 10);
    // The quad covers pixels 14..93 x 76..115, five pixels to a picture column: x 20 falls in
    // column 1 (red), x 88 in column 14 (blue).
    renderer_->DrawTexture(png, {-400, -200, 800, 400});
    EXPECT_PIXEL(*renderer_, 20, 96, kRed);
    EXPECT_PIXEL(*renderer_, 88, 96, kBlue);

    Texture jpeg = Decode(jpeg_);
    ASSERT_TRUE(jpeg.Valid());
    EXPECT_EQ(jpeg.Width(), 16);
    EXPECT_EQ(jpeg.Height(), 10);

    Texture now = PictureDecoder::DecodeNow(png_);
    EXPECT_TRUE(now.Valid());
    EXPECT_EQ(now.Width(), 16);
}

TEST_F(PictureDecoderTest, BadBytesGiveANullTextureAndALogLine) {
    std::vector<std::uint8_t> garbage(300);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // A PNG's signature and header chunk take 33 bytes, so the first 40 keep the size intact and
    // cut into the data after it.
    std::vector<std::uint8_t> truncated(png_.begin(), png_.begin() + 40);
    std::vector<std::uint8_t> badBody = png_;
    for (std::size_t i = 40; i < badBody.size(); ++i) badBody[i] ^= 0x5a;
    std::vector<std::uint8_t> jpegHeaderOnly(jpeg_.begin(), jpeg_.begin() + 4);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"garbage", garbage}, {"empty", {}}, {"truncated png", truncated},
        {"corrupt png", badBody}, {"jpeg header only", jpegHeaderOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(Decode(c.bytes).Valid());
        EXPECT_FALSE(PictureDecoder::DecodeNow(c.bytes).Valid());
        // At least one warning from each of the two calls above; the capture is new for each case.
        EXPECT_GE(log.Count(Log::Level::Warn), 2);
    }
}

TEST_F(PictureDecoderTest, AbsurdSizesAreRefusedBeforeDecoding) {
    auto size = PictureDecoder::ProbeSize(png_);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 16);
    EXPECT_EQ(size->height, 10);
    size = PictureDecoder::ProbeSize(jpeg_);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 16);
    EXPECT_EQ(size->height, 10);

    // The header claims 9000 x 10: refused on the header alone.
    std::vector<std::uint8_t> huge = png_;
    // Bytes 16 to 19 hold the PNG width, high byte first: 0x2328 is 9000. The header's checksum
    // stays that of width 16, and ProbeSize must report the new width all the same.
    huge[16] = 0;
    huge[17] = 0;
    huge[18] = 0x23;
    huge[19] = 0x28;
    EXPECT_EQ(PictureDecoder::ProbeSize(huge)->width, 9000);
    LogCapture log;
    EXPECT_FALSE(Decode(huge).Valid());
    EXPECT_TRUE(log.Contains("picture refused: 9000x10"));
}

TEST_F(PictureDecoderTest, WithoutARendererNothingIsUploaded) {
    renderer_.reset();
    LogCapture log;
    EXPECT_FALSE(Decode(png_).Valid());
    EXPECT_TRUE(log.Contains("no renderer"));
    // The pixels themselves still decode, on any thread.
    auto picture = PictureDecoder::DecodeToRgba(png_);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba.size(), 16u * 10u * 4u);
    EXPECT_EQ(picture->rgba[0], 255);  // red
    // Row 0, column 15: byte 62 is the blue channel of the last pixel in the row.
    EXPECT_EQ(picture->rgba[15 * 4 + 2], 255);  // blue
}
