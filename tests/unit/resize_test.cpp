/*
 * Checks the two scalers that bring an image to the logo size. Sources are built in memory as
 * straight RGBA, four bytes a pixel with no padding between rows, so the stride passed is always
 * width times 4. Results are premultiplied and read back in the same packed layout. Constant
 * images, a single lit pixel, a hard transparent edge and a checkerboard each expose a different
 * kind of filtering error.
 */
#include "resources/resize.h"

#include "lanczos_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                 std::uint8_t a)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    return pixels;
}

// Widening y first makes the whole index std::size_t arithmetic. In an image 128 wide, the alpha
// (c = 3) of pixel (2, 1) is at (128 + 2) * 4 + 3 = 523.
std::uint8_t channel(const std::vector<std::uint8_t>& image, int width, int x, int y, int c)
{
    return image[(static_cast<std::size_t>(y) * width + x) * 4 + c];
}

struct SizeCase {
    int width;
    int height;
};

class ResizeSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResizeSizes, AlwaysGivesTheLogoSizeAndKeepsAConstantImageConstant)
{
    auto [width, height] = GetParam();
    auto source = filled(width, height, 10, 200, 30, 255);
    for (auto resize : {resize_lanczos3, resize_nearest}) {
        auto out = resize(source.data(), width, height, std::size_t(width) * 4, logo_width, logo_height);
        ASSERT_EQ(out.size(), std::size_t(logo_width) * logo_height * 4);
        // Colours may be off by one level from rounding, but alpha must stay exactly 255. That
        // holds only if the filter weights still sum to one where the kernel hangs over the
        // border, as it does everywhere for the 1 by 1 source.
        for (std::size_t i = 0; i < out.size(); i += 4) {
            ASSERT_NEAR(out[i], 10, 1);
            ASSERT_NEAR(out[i + 1], 200, 1);
            ASSERT_NEAR(out[i + 2], 30, 1);
            ASSERT_EQ(out[i + 3], 255);
        }
    }
}

// By the scales noted at the spot cases the logo is 128 by 64, so these include an unscaled copy,
// sizes one pixel off, and strips such as 2000 by 10 that shrink across while growing down.
INSTANTIATE_TEST_SUITE_P(Sources, ResizeSizes,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{128, 64}, SizeCase{400, 150},
                                           SizeCase{2000, 10}, SizeCase{10, 2000}, SizeCase{32, 16},
                                           SizeCase{127, 65}, SizeCase{3, 900}));

TEST(ResizeLanczos3, KeepsStraightColourOfAHalfTransparentImagePremultiplied)
{
    auto source = filled(300, 100, 200, 100, 50, 128);
    auto out = resize_lanczos3(source.data(), 300, 100, 300 * 4, logo_width, logo_height);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        // For red this is 200 * 128 / 255 = 100.4, so 100 and 101 pass, while an unpremultiplied
        // 200 fails.
        ASSERT_NEAR(out[i], 200 * 128 / 255.0, 1);
        ASSERT_NEAR(out[i + 1], 100 * 128 / 255.0, 1);
        ASSERT_NEAR(out[i + 2], 50 * 128 / 255.0, 1);
        ASSERT_EQ(out[i + 3], 128);
    }
}

struct SpotCase {
    int width;
    int height;
    int spot_x;
    int spot_y;
};

class ResizeSpot : public ::testing::TestWithParam<SpotCase> {};

TEST_P(ResizeSpot, ASingleBrightPixelSpreadsWithLanczos3Weights)
{
    auto [width, height, spot_x, spot_y] = GetParam();
    auto source = filled(width, height, 0, 0, 0, 255);
    std::size_t spot = (std::size_t(spot_y) * width + spot_x) * 4;
    source[spot] = source[spot + 1] = source[spot + 2] = 255;
    auto out = resize_lanczos3(source.data(), width, height, std::size_t(width) * 4, logo_width, logo_height);
    int lit = 0;
    for (int y = 0; y < logo_height; ++y) {
        for (int x = 0; x < logo_width; ++x) {
            // The filter is separable, so a pixel's weight is its horizontal weight times its
            // vertical one. Lanczos has negative lobes, which can take the product below zero; the
            // clamp mirrors what a byte can hold.
            double expected = 255 * reference_weight(width, logo_width, x, spot_x) *
                              reference_weight(height, logo_height, y, spot_y);
            expected = std::clamp(expected, 0.0, 255.0);
            // Red stands for all three colours, since the spot is white on black.
            ASSERT_NEAR(channel(out, logo_width, x, y, 0), expected, 1.0) << x << "," << y;
            lit += channel(out, logo_width, x, y, 0) > 0;
        }
    }
    EXPECT_GT(lit, 1) << "the pixel must spread";
}

INSTANTIATE_TEST_SUITE_P(Scales, ResizeSpot,
                         ::testing::Values(SpotCase{256, 128, 100, 50},  // shrinking by 2
                                           SpotCase{400, 150, 201, 77},  // shrinking, other aspect
                                           SpotCase{32, 16, 10, 5},      // enlarging by 4
                                           SpotCase{64, 256, 31, 200})); // one axis each way

TEST(ResizeLanczos3, TransparentNeighboursDoNotDarkenAnEdge)
{
    // Left half opaque white, right half transparent black: filtering the
    // colour without premultiplying would grey the edge.
    int width = 200;
    int height = 100;
    std::vector<std::uint8_t> source;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.insert(source.end(), x < width / 2
                                            ? std::initializer_list<std::uint8_t>{255, 255, 255, 255}
                                            : std::initializer_list<std::uint8_t>{0, 0, 0, 0});
    auto out = resize_lanczos3(source.data(), width, height, std::size_t(width) * 4, logo_width, logo_height);
    int edge_pixels = 0;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        int alpha = out[i + 3];
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(out[i + c], alpha) << "premultiplied colour never exceeds alpha";
        // Dividing by alpha recovers the straight colour. The fainter the pixel, the more rounding
        // distorts that: at alpha 16 one level of red already shifts the result by about 16, so
        // fainter pixels are skipped.
        if (alpha >= 16) {
            ASSERT_GE(out[i] * 255.0 / alpha, 240.0) << "a dark fringe at " << i / 4 % logo_width;
            // Counts the partly transparent pixels, so that the test cannot pass without having
            // examined an edge.
            edge_pixels += alpha < 255;
        }
    }
    EXPECT_GT(edge_pixels, 0);
}

TEST(ResizeNearest, UsesOnlyTheSourceColours)
{
    // A two-colour checkerboard with a transparent colour, as a palette image would be.
    int width = 50;
    int height = 30;
    std::vector<std::uint8_t> source;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.insert(source.end(), (x + y) % 2 ? std::initializer_list<std::uint8_t>{255, 0, 0, 255}
                                                    : std::initializer_list<std::uint8_t>{0, 0, 255, 0});
    auto out = resize_nearest(source.data(), width, height, std::size_t(width) * 4, logo_width, logo_height);
    int red = 0;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        bool is_red = out[i] == 255 && out[i + 1] == 0 && out[i + 2] == 0 && out[i + 3] == 255;
        // The transparent blue has to come out as four zeros, because premultiplying by alpha 0
        // removes its colour. Any blend of the two source colours would match neither test.
        bool is_clear = out[i] == 0 && out[i + 1] == 0 && out[i + 2] == 0 && out[i + 3] == 0;
        ASSERT_TRUE(is_red || is_clear) << "pixel " << i / 4;
        red += is_red;
    }
    // Rules out a result that is clear throughout, which the loop alone would accept.
    EXPECT_GT(red, 0);
}

} // namespace
