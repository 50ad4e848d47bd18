#pragma once

// Lanczos-3 resampling written out again, plainly and independently of the
// program's resampler, for the tests to compare it with: the kernel, each
// source sample's normalised weight, and a whole image resized.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

inline double reference_sinc(double x)
{
    const double pi = 3.14159265358979323846;
    return x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
}

inline double reference_lanczos3(double x)
{
    return std::abs(x) < 3 ? reference_sinc(x) * reference_sinc(x / 3) : 0.0;
}

// The normalised weight that source sample j has in destination sample i,
// the kernel widened by the scale when shrinking.
inline double reference_weight(int in_size, int out_size, int i, int j)
{
    double scale = double(in_size) / out_size;
    double widen = scale > 1 ? scale : 1;
    double centre = (i + 0.5) * scale - 0.5;
    double sum = 0;
    for (int k = 0; k < in_size; ++k)
        sum += reference_lanczos3((k - centre) / widen);
    return reference_lanczos3((j - centre) / widen) / sum;
}

// Straight RGBA in, premultiplied RGBA out, colour never above alpha.
inline std::vector<std::uint8_t> reference_resize(const std::vector<std::uint8_t>& rgba, int width,
                                                  int height, int out_width, int out_height)
{
    auto weights = [](int in_size, int out_size) {
        std::vector<std::vector<double>> table(static_cast<std::size_t>(out_size),
                                               std::vector<double>(static_cast<std::size_t>(in_size)));
        for (int o = 0; o < out_size; ++o)
            for (int i = 0; i < in_size; ++i)
                table[std::size_t(o)][std::size_t(i)] = reference_weight(in_size, out_size, o, i);
        return table;
    };
    auto across = weights(width, out_width);
    auto down = weights(height, out_height);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < out_height; ++y) {
        for (int x = 0; x < out_width; ++x) {
            double sum[4] = {};
            for (int j = 0; j < height; ++j) {
                double wy = down[std::size_t(y)][std::size_t(j)];
                if (wy == 0)
                    continue;
                for (int i = 0; i < width; ++i) {
                    double w = wy * across[std::size_t(x)][std::size_t(i)];
                    const std::uint8_t* p = &rgba[(std::size_t(j) * width + i) * 4];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[c] * p[3] / 255.0;
                    sum[3] += w * p[3];
                }
            }
            double alpha = std::clamp(std::round(sum[3]), 0.0, 255.0);
            for (int c = 0; c < 3; ++c)
                out.push_back(std::uint8_t(std::min(std::clamp(std::round(sum[c]), 0.0, 255.0), alpha)));
            out.push_back(std::uint8_t(alpha));
        }
    }
    return out;
}
