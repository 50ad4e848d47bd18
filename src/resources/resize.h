#pragma once

// Resizing the logo to a fixed pixel size, in plain C++ so that every
// platform's decoder can feed it. Neither Qt nor Windows offers a Lanczos-3
// resampler (Qt's smooth scaling is bilinear, WIC's best is Fant), hence
// this hand-written one.
//
// Pixels are 8-bit RGBA, four bytes each, rows of stride bytes. Input alpha is
// straight; output is premultiplied, tightly packed, out_width * 4 per row.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int logo_width = 128;
inline constexpr int logo_height = 64;

// Lanczos with three lobes, separable, widened by the scale factor when
// shrinking, with weights normalised; for true-colour and grey-scale images.
// Colour is filtered premultiplied by alpha so transparent pixels do not
// bleed their (invisible) colour into the edges.
std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                                          int out_width, int out_height);

// Nearest-neighbour, for palette and one-bit images, whose few exact colours
// filtering would smear.
std::vector<std::uint8_t> resize_nearest(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                                         int out_width, int out_height);

// The Lanczos-3 kernel, sinc(x) * sinc(x / 3) inside |x| < 3.
double lanczos3(double x);
