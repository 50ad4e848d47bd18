/*
 * Scales an image either by filtering or by picking single pixels. The filtering path works out,
 * for each axis, which source samples feed each output sample and with what weights. It then
 * applies the horizontal table into a floating-point buffer and the vertical table to that buffer,
 * rounding to bytes only at the end so that negative and overshooting intermediate values are
 * kept. The other path copies one source pixel per output pixel and premultiplies it in integers.
 * Both need source dimensions of at least 1, and neither keeps state between calls.
 */
#include "resize.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double lobes = 3.0;

// Which source samples make up each destination sample along one axis, and
// with what weights (normalised to sum to 1).
struct contributions {
    std::vector<int> first;      // first source index per destination index
    std::vector<int> count;      // number of source indices per destination index
    std::vector<double> weights; // count[i] weights per destination index, packed
    // Needed because counts differ: windows are cut short at the image's edges, so offsets into
    // weights cannot be computed from i alone.
    std::vector<std::size_t> at; // where destination index i's weights start
};

contributions find_contributions(int in_size, int out_size)
{
    contributions c;
    double scale = double(in_size) / out_size;
    double widen = std::max(scale, 1.0); // shrinking widens the kernel
    double support = lobes * widen;
    for (int i = 0; i < out_size; ++i) {
        // Pixel centres sit at half positions, hence the two halves. Shrinking 256 to 128 gives
        // scale 2 and support 6; for i = 10 the centre is 20.5 and the window is 15 to 26, twelve
        // samples. For i = 0 the centre is 0.5 and the window is cut to 0 to 6.
        double centre = (i + 0.5) * scale - 0.5;
        int first = std::max(0, int(std::floor(centre - support)) + 1);
        int last = std::min(in_size - 1, int(std::ceil(centre + support)) - 1);
        if (last < first) // a tiny source: take the nearest sample
            first = last = std::clamp(int(std::lround(centre)), 0, in_size - 1);
        c.at.push_back(c.weights.size());
        double sum = 0;
        for (int j = first; j <= last; ++j) {
            double w = lanczos3((j - centre) / widen);
            c.weights.push_back(w);
            sum += w;
        }
        std::size_t n = last - first + 1;
        if (sum == 0) { // cannot happen for lanczos3 near its centre, but never divide by zero
            std::fill(c.weights.end() - n, c.weights.end(), 1.0 / n);
        } else {
            // Dividing by the sum keeps flat areas at their value, also where the edge has cut the
            // window short.
            for (auto w = c.weights.end() - n; w != c.weights.end(); ++w)
                *w /= sum;
        }
        c.first.push_back(first);
        c.count.push_back(int(n));
    }
    return c;
}

// The kernel's negative lobes can push a sum outside 0 to 255, so it is clamped before the cast,
// which would turn -3 into 253.
std::uint8_t to_byte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

double lanczos3(double x)
{
    x = std::abs(x);
    // At zero the formula below would be 0 / 0; its limit there is 1.
    if (x < 1e-9)
        return 1.0;
    if (x >= lobes)
        return 0.0;
    double px = std::numbers::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                                          int out_width, int out_height)
{
    auto across = find_contributions(width, out_width);
    auto down = find_contributions(height, out_height);

    // Horizontal pass into premultiplied floating point, out_width by height.
    std::vector<float> middle(std::size_t(out_width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba + std::size_t(y) * stride;
        for (int x = 0; x < out_width; ++x) {
            double sum[4] = {};
            const double* w = &across.weights[across.at[x]];
            for (int k = 0; k < across.count[x]; ++k) {
                const std::uint8_t* p = row + std::size_t(across.first[x] + k) * 4;
                double alpha = p[3] / 255.0;
                sum[0] += w[k] * p[0] * alpha;
                sum[1] += w[k] * p[1] * alpha;
                sum[2] += w[k] * p[2] * alpha;
                sum[3] += w[k] * p[3];
            }
            float* out = &middle[(std::size_t(y) * out_width + x) * 4];
            for (int c = 0; c < 4; ++c)
                out[c] = float(sum[c]);
        }
    }

    // Vertical pass; ringing is clipped so that no colour exceeds its alpha.
    std::vector<std::uint8_t> result(std::size_t(out_width) * out_height * 4);
    for (int y = 0; y < out_height; ++y) {
        const double* w = &down.weights[down.at[y]];
        for (int x = 0; x < out_width; ++x) {
            double sum[4] = {};
            for (int k = 0; k < down.count[y]; ++k) {
                const float* p = &middle[(std::size_t(down.first[y] + k) * out_width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w[k] * p[c];
            }
            std::uint8_t* out = &result[(std::size_t(y) * out_width + x) * 4];
            // Alpha is written first because the colours are limited by it: a colour of 104 over
            // an alpha of 100 becomes 100.
            out[3] = to_byte(sum[3]);
            for (int c = 0; c < 3; ++c)
                out[c] = std::min(to_byte(sum[c]), out[3]);
        }
    }
    return result;
}

std::vector<std::uint8_t> resize_nearest(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                                         int out_width, int out_height)
{
    std::vector<std::uint8_t> result(std::size_t(out_width) * out_height * 4);
    for (int y = 0; y < out_height; ++y) {
        // Samples at the output pixel's centre: from 300 rows to 64, row 0 takes source row 2 (0.5
        // * 300 / 64 = 2.34).
        int source_y = std::min(height - 1, int((y + 0.5) * height / out_height));
        for (int x = 0; x < out_width; ++x) {
            int source_x = std::min(width - 1, int((x + 0.5) * width / out_width));
            const std::uint8_t* p = rgba + std::size_t(source_y) * stride + std::size_t(source_x) * 4;
            std::uint8_t* out = &result[(std::size_t(y) * out_width + x) * 4];
            // Adding 127 rounds to the nearest integer: 150 at alpha 200 gives 30127 / 255 = 118,
            // where plain division would give 117.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>((p[c] * p[3] + 127) / 255);
            out[3] = p[3];
        }
    }
    return result;
}
