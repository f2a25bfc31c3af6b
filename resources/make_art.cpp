// Draws the launcher's pictures, the same bytes every time:
//   make_art FOLDER   writes FOLDER/kel_l.bmp (229 x 113, 8 bits per pixel, run-length encoded) and
//                     FOLDER/g_icon.ico (16, 32 and 48 pixels with 4 bits per pixel, each with a
//                     transparency mask):
//                     a parcel with an arrow going into it, on blue.
// The committed files are its output; a test draws them again and compares.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Colour {
  double r, g, b, a;
};

struct Point {
  double x, y;
};

// A picture drawn in unit coordinates (0..1 across, 0..1 down), sampled 4 x 4 per pixel.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<size_t>(width * height * 16)) {}

  void Gradient(Colour top, Colour bottom) {
    for (int y = 0; y < height_ * 4; ++y) {
      const double t = (y + 0.5) / (height_ * 4);
      for (int x = 0; x < width_ * 4; ++x)
        Sample(x, y) = {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                        top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
    }
  }

  // A filled convex or concave polygon (even-odd rule), in unit coordinates scaled to the box given.
  void Polygon(const std::vector<Point>& points, Colour colour) {
    for (int y = 0; y < height_ * 4; ++y) {
      const double sy = (y + 0.5) / (height_ * 4);
      for (int x = 0; x < width_ * 4; ++x) {
        const double sx = (x + 0.5) / (width_ * 4);
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
          const Point& a = points[i];
          const Point& b = points[j];
          if ((a.y > sy) != (b.y > sy) && sx < (b.x - a.x) * (sy - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        if (inside) Blend(Sample(x, y), colour);
      }
    }
  }

  // The averaged pixel, straight (not premultiplied) colour.
  Colour Pixel(int x, int y) const {
    Colour sum{0, 0, 0, 0};
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx) {
        const Colour& s = pixels_[static_cast<size_t>((y * 4 + dy) * width_ * 4 + x * 4 + dx)];
        sum.r += s.r * s.a;
        sum.g += s.g * s.a;
        sum.b += s.b * s.a;
        sum.a += s.a;
      }
    if (sum.a <= 0) return {0, 0, 0, 0};
    return {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / 16};
  }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  Colour& Sample(int x, int y) { return pixels_[static_cast<size_t>(y * width_ * 4 + x)]; }
  static void Blend(Colour& under, Colour over) {
    const double a = over.a + under.a * (1 - over.a);
    if (a <= 0) return;
    under = {(over.r * over.a + under.r * under.a * (1 - over.a)) / a,
             (over.g * over.a + under.g * under.a * (1 - over.a)) / a,
             (over.b * over.a + under.b * under.a * (1 - over.a)) / a, a};
  }

  int width_, height_;
  std::vector<Colour> pixels_;
};

// The parcel and its arrow inside the box (left, top, size) of unit coordinates, squashed to `aspect`
// (height / width of the canvas) so the parcel keeps its shape on a wide canvas.
void DrawParcel(Canvas& canvas, double left, double top, double size, double aspect) {
  const auto at = [&](double x, double y) { return Point{left + x * size * aspect, top + y * size}; };
  const Colour topFace{0.93, 0.80, 0.56, 1}, leftFace{0.80, 0.62, 0.36, 1}, rightFace{0.64, 0.46, 0.24, 1};
  const Colour tape{0.98, 0.93, 0.80, 1}, tapeShade{0.82, 0.74, 0.58, 1};
  const Colour arrow{0.35, 0.85, 0.45, 1}, arrowEdge{0.10, 0.45, 0.18, 1};
  // The box: a top lozenge and two side faces.
  canvas.Polygon({at(0.50, 0.30), at(0.92, 0.46), at(0.50, 0.62), at(0.08, 0.46)}, topFace);
  canvas.Polygon({at(0.08, 0.46), at(0.50, 0.62), at(0.50, 0.98), at(0.08, 0.82)}, leftFace);
  canvas.Polygon({at(0.50, 0.62), at(0.92, 0.46), at(0.92, 0.82), at(0.50, 0.98)}, rightFace);
  // The tape across the top and down the front faces.
  canvas.Polygon({at(0.27, 0.38), at(0.33, 0.36), at(0.75, 0.52), at(0.69, 0.54)}, tape);
  canvas.Polygon({at(0.69, 0.54), at(0.75, 0.52), at(0.75, 0.88), at(0.69, 0.90)}, tapeShade);
  // The arrow coming down into the box: outline first, then the body.
  const std::vector<Point> outline = {at(0.40, 0.00), at(0.60, 0.00), at(0.60, 0.24), at(0.74, 0.24),
                                      at(0.50, 0.50), at(0.26, 0.24), at(0.40, 0.24)};
  canvas.Polygon(outline, arrowEdge);
  canvas.Polygon({at(0.43, 0.02), at(0.57, 0.02), at(0.57, 0.27), at(0.68, 0.27), at(0.50, 0.46), at(0.32, 0.27),
                  at(0.43, 0.27)},
                 arrow);
}

uint8_t Channel(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

constexpr uint32_t kNoCompression = 0;
constexpr uint32_t kRunLength8 = 1;  // BI_RLE8

void BitmapInfoHeader(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t colours,
                      uint32_t compression = kNoCompression, uint32_t imageSize = 0) {
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, compression);
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, colours);
  Put32(out, 0);
}

using Rgb = std::array<uint8_t, 3>;

// The `count` most frequent colours (ties by colour value, so the order never depends on chance), padded
// with black.
std::vector<Rgb> PopularColours(const std::map<Rgb, int>& counts, size_t count) {
  std::vector<std::pair<int, Rgb>> ranked;
  for (const auto& [rgb, count] : counts) ranked.push_back({-count, rgb});
  std::sort(ranked.begin(), ranked.end());
  std::vector<Rgb> palette;
  for (size_t i = 0; i < ranked.size() && i < count; ++i) palette.push_back(ranked[i].second);
  while (palette.size() < count) palette.push_back({0, 0, 0});
  return palette;
}

int Distance(const Rgb& a, const Rgb& b) {
  int distance = 0;
  for (int k = 0; k < 3; ++k) distance += (a[k] - b[k]) * (a[k] - b[k]);
  return distance;
}

// `count` colours for a picture with more: by frequency, but each at least some distance from those taken
// before, so that a colour that few pixels have (a thin stripe) is not lost to the many shades of a
// gradient. The distance is the largest that still fills the palette.
std::vector<Rgb> SpreadColours(const std::map<Rgb, int>& counts, size_t count) {
  const std::vector<Rgb> ranked = PopularColours(counts, counts.size());
  for (int spacing = 64; spacing >= 0; --spacing) {
    std::vector<Rgb> palette;
    for (const Rgb& rgb : ranked) {
      if (palette.size() == count) break;
      bool apart = true;
      for (const Rgb& taken : palette) apart = apart && Distance(rgb, taken) > spacing;
      if (apart) palette.push_back(rgb);
    }
    if (palette.size() == count) return palette;
  }
  return PopularColours(counts, count);
}

uint8_t Nearest(const std::vector<Rgb>& palette, const Rgb& rgb) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const int distance = Distance(rgb, palette[i]);
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  return static_cast<uint8_t>(best);
}

// One row of 8-bit pixels in the run-length encoding of bitmaps (BI_RLE8), without its end-of-line mark:
// runs of one index as (count, index), other stretches of 3 to 255 indexes as (0, count, indexes) padded to
// an even length, and the odd one or two indexes between runs as runs of 1.
void RunLengthRow(const uint8_t* row, int width, std::vector<uint8_t>& out) {
  const auto runAt = [&](int x) {
    int end = x + 1;
    while (end < width && end - x < 255 && row[end] == row[x]) ++end;
    return end - x;
  };
  for (int x = 0; x < width;) {
    const int run = runAt(x);
    if (run >= 2) {
      out.insert(out.end(), {static_cast<uint8_t>(run), row[x]});
      x += run;
      continue;
    }
    int end = x + 1;  // the literal stretch goes on up to the next run of 3 or more
    while (end < width && end - x < 255 && !(end + 2 < width && runAt(end) >= 3)) ++end;
    if (end - x < 3) {
      for (; x < end; ++x) out.insert(out.end(), {1, row[x]});
      continue;
    }
    out.insert(out.end(), {0, static_cast<uint8_t>(end - x)});
    out.insert(out.end(), row + x, row + end);
    if ((end - x) % 2) out.push_back(0);
    x = end;
  }
}

// The 8-bit picture: its most frequent colours make the palette, every pixel takes the nearest of them.
// Stored run-length encoded: the rows of the gradient are mostly runs of one colour, and the launcher
// carries the picture in every copy. 128 colours keep the gradient smooth; the other 128 entries of a
// full palette would cost 512 bytes.
constexpr uint32_t kBannerColours = 128;

std::vector<uint8_t> Bitmap8(const Canvas& canvas) {
  std::vector<Rgb> pixels;
  std::map<Rgb, int> counts;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const Colour c = canvas.Pixel(x, y);
      const Rgb rgb{Channel(c.r), Channel(c.g), Channel(c.b)};
      pixels.push_back(rgb);
      ++counts[rgb];
    }
  const std::vector<Rgb> palette = SpreadColours(counts, kBannerColours);
  const auto nearest = [&](const Rgb& rgb) { return Nearest(palette, rgb); };

  std::vector<uint8_t> bits;
  std::vector<uint8_t> row(static_cast<size_t>(canvas.width()));
  for (int y = canvas.height() - 1; y >= 0; --y) {  // bottom-up rows
    for (int x = 0; x < canvas.width(); ++x) row[static_cast<size_t>(x)] = nearest(pixels[static_cast<size_t>(y * canvas.width() + x)]);
    RunLengthRow(row.data(), canvas.width(), bits);
    bits.insert(bits.end(), {0, static_cast<uint8_t>(y == 0 ? 1 : 0)});  // end of line; after the last, of bitmap
  }
  const uint32_t imageSize = static_cast<uint32_t>(bits.size());
  std::vector<uint8_t> image;
  image.push_back('B');
  image.push_back('M');
  const uint32_t paletteSize = 4 * kBannerColours;
  Put32(image, 14 + 40 + paletteSize + imageSize);
  Put32(image, 0);
  Put32(image, 14 + 40 + paletteSize);
  BitmapInfoHeader(image, canvas.width(), canvas.height(), 8, kBannerColours, kRunLength8, imageSize);
  for (const Rgb& rgb : palette) image.insert(image.end(), {rgb[2], rgb[1], rgb[0], 0});
  image.insert(image.end(), bits.begin(), bits.end());
  return image;
}

// One icon image: 4 bits per pixel over a palette of its own most frequent colours, and an AND mask
// that makes the pixels outside the drawing transparent. Paletted icons are half the size of 32-bit ones,
// and the launcher is shipped as small as it can be: the drawing has a handful of flat colours, which 16
// hold with their edges; 256 would cost 2 KB more in every launcher for no visible gain.
constexpr int kIconBits = 4;

std::vector<uint8_t> IconImage(const Canvas& canvas) {
  using Rgb = std::array<uint8_t, 3>;
  std::map<Rgb, int> counts;
  std::vector<Rgb> pixels;
  std::vector<bool> opaque;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const Colour c = canvas.Pixel(x, y);
      const Rgb rgb{Channel(c.r), Channel(c.g), Channel(c.b)};
      pixels.push_back(rgb);
      opaque.push_back(c.a >= 0.5);
      if (c.a >= 0.5) ++counts[rgb];
    }
  const std::vector<Rgb> palette = PopularColours(counts, size_t{1} << kIconBits);
  std::vector<uint8_t> image;
  BitmapInfoHeader(image, canvas.width(), canvas.height() * 2, kIconBits, static_cast<uint32_t>(palette.size()));
  for (const Rgb& rgb : palette) image.insert(image.end(), {rgb[2], rgb[1], rgb[0], 0});
  const int stride = ((canvas.width() * kIconBits + 31) / 32) * 4;
  for (int y = canvas.height() - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (int x = 0; x < canvas.width(); ++x) {
      const size_t i = static_cast<size_t>(y * canvas.width() + x);
      const uint8_t index = opaque[i] ? Nearest(palette, pixels[i]) : 0;
      row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
    image.insert(image.end(), row.begin(), row.end());
  }
  const int maskStride = ((canvas.width() + 31) / 32) * 4;
  for (int y = canvas.height() - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < canvas.width(); ++x)
      if (!opaque[static_cast<size_t>(y * canvas.width() + x)]) row[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
    image.insert(image.end(), row.begin(), row.end());
  }
  return image;
}

std::vector<uint8_t> Icon() {
  std::vector<std::vector<uint8_t>> images;
  const std::vector<int> sizes = {16, 32, 48};
  for (int size : sizes) {
    Canvas canvas(size, size);
    canvas.Polygon({{0.06, 0.06}, {0.94, 0.06}, {0.94, 0.94}, {0.06, 0.94}}, {0.16, 0.30, 0.55, 1});
    DrawParcel(canvas, 0.10, 0.08, 0.84, 1.0);
    images.push_back(IconImage(canvas));
  }
  std::vector<uint8_t> icon;
  Put16(icon, 0);
  Put16(icon, 1);  // an icon
  Put16(icon, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    icon.push_back(static_cast<uint8_t>(sizes[i]));
    icon.push_back(static_cast<uint8_t>(sizes[i]));
    icon.push_back(1 << kIconBits);  // colours
    icon.push_back(0);
    Put16(icon, 1);
    Put16(icon, kIconBits);
    Put32(icon, static_cast<uint32_t>(images[i].size()));
    Put32(icon, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) icon.insert(icon.end(), image.begin(), image.end());
  return icon;
}

std::vector<uint8_t> Banner() {
  Canvas canvas(229, 113);
  canvas.Gradient({0.12, 0.23, 0.42, 1}, {0.30, 0.50, 0.78, 1});
  // A soft light behind the parcel.
  std::vector<Point> glow;
  for (int i = 0; i < 48; ++i) {
    const double angle = i * 2 * 3.14159265358979 / 48;
    glow.push_back({0.5 + 0.30 * std::cos(angle), 0.55 + 0.55 * std::sin(angle)});
  }
  canvas.Polygon(glow, {0.55, 0.70, 0.92, 0.25});
  DrawParcel(canvas, 0.5 - 0.42 * (113.0 / 229.0), 0.08, 0.84, 113.0 / 229.0);
  return Bitmap8(canvas);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_art FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  if (!Write(folder + "/kel_l.bmp", Banner()) || !Write(folder + "/g_icon.ico", Icon())) {
    std::fprintf(stderr, "make_art: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
