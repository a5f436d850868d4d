/*
 * Keeps a picture box's drawing surface: sizes in twips are checked and become a pixel raster
 * inside the border, and a scale of twips, pixels or user units maps drawing coordinates onto it.
 * Line, Print, Cls and the stored picture draw through raster_.edit, tile by tile. setRasterWindow
 * narrows the raster to a horizontal slice, and Line, Print and drawPicture subtract that slice's
 * first pixel from each x.
 */
#include "platform/host/picture_box.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"

namespace host {

namespace {

// Pixel positions are kept well inside int so that sums of them cannot overflow.
constexpr double kPixelLimit = 1 << 30;

// Rounds, then clamps to plus or minus 2^30 before converting, so huge or infinite values cannot
// overflow the int; NaN goes to the negative limit, far off the surface.
int toPixels(double v) {
  if (std::isnan(v)) return static_cast<int>(-kPixelLimit);
  return static_cast<int>(std::clamp(rt::roundHalfEven(v), -kPixelLimit, kPixelLimit));
}

[[noreturn]] void raiseInvalidProperty() {
  rt::raise(kErrInvalidPropertyValue, "Invalid property value");
}

// Zero is accepted and gives an empty surface; NaN, infinity and negatives are not.
float requireSize(double v) {
  if (!std::isfinite(v) || v < 0) raiseInvalidProperty();
  return rt::toSingle(v);
}

// A value so small that it becomes 0 as a Single is rejected as well. A negative extent passes and
// reverses the axis, since the mapping divides by it.
float requireExtent(double v) {
  if (!std::isfinite(v) || v == 0) raiseInvalidProperty();
  const float single = rt::toSingle(v);
  if (single == 0) raiseInvalidProperty();
  return single;
}

// A drawing coordinate as a Single. Coordinates far beyond the Single range stay at its ends
// (they lie off any surface either way); NaN stays NaN and draws nothing.
float singlePoint(double v) {
  // The clamp keeps the conversion inside the float range; infinities end up at its ends.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

// Splits text at CR LF, LF or CR.
std::vector<std::string_view> splitLines(std::string_view text) {
  // Every break ends a line, so empty text gives one empty line and a trailing break gives an
  // empty last line: "a\r\nb\n" gives "a", "b", "".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

int twipsToPixels(double twips) {
  return toPixels(twips / kTwipsPerPixel);
}

PictureBox::PictureBox() : font_(&Font::defaultFont()) {}

// ---- geometry ----

void PictureBox::setWidth(double twips) {
  width_ = requireSize(twips);
  resizeRaster();
}

void PictureBox::setHeight(double twips) {
  height_ = requireSize(twips);
  resizeRaster();
}

void PictureBox::setBorderStyle(int style) {
  if (style != 0 && style != 1) raiseInvalidProperty();
  borderStyle_ = style;
  resizeRaster();
}

// The inner area loses the border on both sides and never goes below zero. The raster takes the
// window's width when one is set, otherwise the inner width, capped; if the capped width times the
// height still exceeds kMaxSurfaceArea, the height is cut to kMaxSurfaceArea / w.
void PictureBox::resizeRaster() {
  const int border = twipsToPixels(borderTwips());
  innerWidth_ = std::max(0, twipsToPixels(width_) - 2 * border);
  innerHeight_ = std::max(0, twipsToPixels(height_) - 2 * border);
  const int w = std::min(windowWidth_ > 0 ? windowWidth_ : innerPixelWidth(), kMaxSurfaceWidthPixels);
  int h = std::min(innerPixelHeight(), kMaxSurfacePixels);
  if (w > 0 && static_cast<long long>(w) * h > kMaxSurfaceArea) {
    h = static_cast<int>(kMaxSurfaceArea / w);
  }
  raster_.resize(w, h, backColor_);
}

// ---- scale ----

float PictureBox::ScaleWidth() const {
  // In twips mode the extent is the outer width less the border on both sides, never negative.
  switch (scaleMode_) {
    case kScaleUser:
      return scaleWidth_;
    case kScalePixels:
      return static_cast<float>(innerPixelWidth());
    default:
      return static_cast<float>(std::max(0.0, width_ - 2 * borderTwips()));
  }
}

float PictureBox::ScaleHeight() const {
  switch (scaleMode_) {
    case kScaleUser:
      return scaleHeight_;
    case kScalePixels:
      return static_cast<float>(innerPixelHeight());
    default:
      return static_cast<float>(std::max(0.0, height_ - 2 * borderTwips()));
  }
}

void PictureBox::setScaleMode(int mode) {
  if (mode == kScaleUser) {
    // The extents are read while the old mode is still set, so switching to user mode keeps the
    // current mapping until new extents are given.
    const float w = ScaleWidth(), h = ScaleHeight();
    scaleWidth_ = w;
    scaleHeight_ = h;
  } else if (mode == kScaleTwips || mode == kScalePixels) {
    scaleLeft_ = 0;
    scaleTop_ = 0;
  } else {
    raiseInvalidProperty();
  }
  scaleMode_ = mode;
}

void PictureBox::setScaleLeft(double v) {
  if (!std::isfinite(v)) raiseInvalidProperty();
  // Checked and converted before the mode switch, so a rejected value leaves the scale as it was.
  const float single = rt::toSingle(v);
  setScaleMode(kScaleUser);
  scaleLeft_ = single;
}

void PictureBox::setScaleTop(double v) {
  if (!std::isfinite(v)) raiseInvalidProperty();
  const float single = rt::toSingle(v);
  setScaleMode(kScaleUser);
  scaleTop_ = single;
}

void PictureBox::setScaleWidth(double v) {
  const float single = requireExtent(v);
  setScaleMode(kScaleUser);
  scaleWidth_ = single;
}

void PictureBox::setScaleHeight(double v) {
  const float single = requireExtent(v);
  setScaleMode(kScaleUser);
  scaleHeight_ = single;
}

// A surface without an inner area still measures text, in twips.
double PictureBox::unitsPerPixelX() const {
  const int px = innerPixelWidth();
  const double w = ScaleWidth();
  return px > 0 && w != 0 ? w / px : kTwipsPerPixel;
}

double PictureBox::unitsPerPixelY() const {
  const int px = innerPixelHeight();
  const double h = ScaleHeight();
  return px > 0 && h != 0 ? h / px : kTwipsPerPixel;
}

// The mapping is computed as (u - origin) * pixels / extent, in that order, so that values
// landing exactly on a half pixel round the same way wherever they are computed.
int PictureBox::toPixelX(double x) const {
  const int px = innerPixelWidth();
  const double w = ScaleWidth();
  // With ScaleLeft 50, extent 1000 and 100 pixels, x = 250 maps to (250 - 50) * 100 / 1000 = 20.
  if (px > 0 && w != 0) return toPixels((x - scaleLeft_) * px / w);
  return toPixels((x - scaleLeft_) / kTwipsPerPixel);
}

int PictureBox::toPixelY(double y) const {
  const int px = innerPixelHeight();
  const double h = ScaleHeight();
  if (px > 0 && h != 0) return toPixels((y - scaleTop_) * px / h);
  return toPixels((y - scaleTop_) / kTwipsPerPixel);
}

double PictureBox::toUserX(double px) const {
  const int n = innerPixelWidth();
  const double w = ScaleWidth();
  // The inverse of toPixelX, without rounding: with the scale above, pixel 20 gives 50 + 20 * 1000
  // / 100 = 250.
  return scaleLeft_ + (n > 0 && w != 0 ? px * w / n : px * kTwipsPerPixel);
}

double PictureBox::toUserY(double py) const {
  const int n = innerPixelHeight();
  const double h = ScaleHeight();
  return scaleTop_ + (n > 0 && h != 0 ? py * h / n : py * kTwipsPerPixel);
}

// ---- drawing state ----

void PictureBox::setBackColor(Color c) {
  // Filling erases everything drawn so far; the picture, if any, is laid on the new background.
  backColor_ = c & kColorMask;
  raster_.fill(backColor_);
  drawPicture();
}

void PictureBox::setDrawMode(int mode) {
  if (!isRasterOp(mode)) raiseInvalidProperty();
  drawMode_ = mode;
}

void PictureBox::setPicture(Raster picture) {
  picture_ = std::move(picture);
  if (picture_->empty()) picture_.reset();
}

// ---- drawing ----

void PictureBox::setRasterWindow(int firstPixel, int widthPixels) {
  // A window with no width covers the whole surface from pixel 0; a negative start counts as 0.
  windowFirst_ = widthPixels > 0 ? std::max(0, firstPixel) : 0;
  windowWidth_ = std::max(0, widthPixels);
  raster_ = TiledRaster();
  resizeRaster();
  drawPicture();
}

void PictureBox::Cls() {
  raster_.fill(backColor_);
  drawPicture();
  CurrentX = scaleLeft_;
  CurrentY = scaleTop_;
}

void PictureBox::drawBox(int x0, int y0, int x1, int y1, Color pen, bool filled) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // Ends are exclusive: the box covers x0 up to x1 - 1, so equal ends give no pixels.
  if (x0 == x1 || y0 == y1) return;
  raster_.edit(x0, x1, [&](Raster& tile, int left) {
    const int a = x0 - left, b = x1 - left;
    if (filled) {
      tile.fillRect(a, y0, b, y1, pen, drawMode_);
      return;
    }
    // The outline, each pixel combined once even where the edges meet.
    tile.fillRect(a, y0, b, y0 + 1, pen, drawMode_);
    // The bottom row and the sides are drawn only where the box is tall or wide enough that they
    // do not overlap; a one-row box is just its top row.
    if (y1 - 1 > y0) tile.fillRect(a, y1 - 1, b, y1, pen, drawMode_);
    if (y1 - y0 > 2) {
      tile.fillRect(a, y0 + 1, a + 1, y1 - 1, pen, drawMode_);
      if (b - 1 > a) tile.fillRect(b - 1, y0 + 1, b, y1 - 1, pen, drawMode_);
    }
  });
}

void PictureBox::Line(double x1, double y1, double x2, double y2, std::optional<Color> color,
                      int flags) {
  const Color pen = color.value_or(ForeColor) & kColorMask;
  const double sx1 = singlePoint(x1), sy1 = singlePoint(y1);
  const double sx2 = singlePoint(x2), sy2 = singlePoint(y2);
  x1 = sx1;
  y1 = sy1;
  x2 = sx2;
  y2 = sy2;
  // A NaN endpoint draws nothing, yet the current point still moves to the second endpoint as
  // reduced to Single.
  const bool drawable = !std::isnan(x1) && !std::isnan(y1) && !std::isnan(x2) && !std::isnan(y2);
  if (drawable) {
    const int px1 = toPixelX(x1) - windowFirst_, py1 = toPixelY(y1);
    const int px2 = toPixelX(x2) - windowFirst_, py2 = toPixelY(y2);
    if (flags & kLineBoxFilled) {
      drawBox(px1, py1, px2, py2, pen, (flags & kLineFill) != 0);
    } else {
      // The line includes its end pixel, so the edited range reaches one past the larger x.
      raster_.edit(std::min(px1, px2), std::max(px1, px2) + 1, [&](Raster& tile, int left) {
        tile.line(px1 - left, py1, px2 - left, py2, pen, drawMode_);
      });
    }
  }
  CurrentX = static_cast<float>(x2);
  CurrentY = static_cast<float>(y2);
}

float PictureBox::TextWidth(std::string_view text) const {
  int widest = 0;
  for (std::string_view line : splitLines(text)) widest = std::max(widest, font_->lineWidth(line));
  return static_cast<float>(widest * unitsPerPixelX());
}

float PictureBox::TextHeight(std::string_view text) const {
  const auto lines = static_cast<double>(splitLines(text).size());
  return static_cast<float>(lines * font_->lineHeight() * unitsPerPixelY());
}

void PictureBox::Print(std::string_view text, bool newline) {
  const std::vector<std::string_view> lines = splitLines(text);
  const double lineUnits = font_->lineHeight() * unitsPerPixelY();
  // Only the first line starts at CurrentX; later lines start at ScaleLeft.
  const int px = toPixelX(CurrentX) - windowFirst_;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int x = i == 0 ? px : toPixelX(scaleLeft_) - windowFirst_;
    const int y = toPixelY(CurrentY);
    // The glyphs may reach a little beyond the advance width on either side.
    const int reach = font_->lineHeight();
    raster_.edit(x - reach, x + font_->lineWidth(lines[i]) + reach, [&](Raster& tile, int left) {
      font_->drawLine(tile, x - left, y, lines[i], ForeColor & kColorMask, drawMode_);
    });
    if (i + 1 < lines.size()) {
      CurrentY = static_cast<float>(CurrentY + lineUnits);
      CurrentX = scaleLeft_;
    }
  }
  // Without a newline the point stays after the last line: "ab\ncd" leaves CurrentY one line down
  // and CurrentX at ScaleLeft plus the width of "cd".
  if (newline) {
    CurrentX = scaleLeft_;
    CurrentY = static_cast<float>(CurrentY + lineUnits);
  } else {
    CurrentX = static_cast<float>(CurrentX + font_->lineWidth(lines.back()) * unitsPerPixelX());
  }
}

void PictureBox::drawPicture() {
  if (!picture_) return;
  // The picture sits at surface pixel 0, so it is shifted left by the window's first pixel.
  raster_.edit(-windowFirst_, picture_->width() - windowFirst_, [&](Raster& tile, int left) {
    tile.blit(*picture_, -left - windowFirst_, 0);
  });
}

void PictureBox::Refresh() {
  // The handler is copied first, so the call runs the copy even if it reassigns onRefresh.
  const auto handler = onRefresh;
  if (handler) handler();
}

// ---- focus and events ----

void PictureBox::SetFocus() {
  // A hidden or disabled box cannot take focus.
  if (!Visible || !Enabled) rt::raise(rt::kErrInvalidCall);
  if (focusScope) focusScope->setFocus(this);
}

void PictureBox::mouseUp(std::int16_t button, std::int16_t shift, double xPixels, double yPixels) {
  const auto handler = onMouseUp;
  if (!handler) return;
  handler(button, shift, static_cast<float>(toUserX(xPixels)),
          static_cast<float>(toUserY(yPixels)));
}

}  // namespace host
