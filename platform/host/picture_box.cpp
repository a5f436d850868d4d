#include "platform/host/picture_box.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"

namespace host {

namespace {

// Pixel positions are kept well inside int so that sums of them cannot overflow.
constexpr double kPixelLimit = 1 << 30;

int toPixels(double v) {
  if (std::isnan(v)) return static_cast<int>(-kPixelLimit);
  return static_cast<int>(std::clamp(rt::roundHalfEven(v), -kPixelLimit, kPixelLimit));
}

[[noreturn]] void raiseInvalidProperty() {
  rt::raise(kErrInvalidPropertyValue, "Invalid property value");
}

void requireSize(double v) {
  if (!std::isfinite(v) || v < 0) raiseInvalidProperty();
}

void requireExtent(double v) {
  if (!std::isfinite(v) || v == 0) raiseInvalidProperty();
}

// Splits text at CR LF, LF or CR.
std::vector<std::string_view> splitLines(std::string_view text) {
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
  requireSize(twips);
  width_ = twips;
  resizeRaster();
}

void PictureBox::setHeight(double twips) {
  requireSize(twips);
  height_ = twips;
  resizeRaster();
}

void PictureBox::setBorderStyle(int style) {
  if (style != 0 && style != 1) raiseInvalidProperty();
  borderStyle_ = style;
  resizeRaster();
}

int PictureBox::innerPixelWidth() const {
  return std::max(0, twipsToPixels(width_) - 2 * twipsToPixels(borderTwips()));
}

int PictureBox::innerPixelHeight() const {
  return std::max(0, twipsToPixels(height_) - 2 * twipsToPixels(borderTwips()));
}

void PictureBox::resizeRaster() {
  const int w = std::min(windowWidth_ > 0 ? windowWidth_ : innerPixelWidth(), kMaxSurfacePixels);
  int h = std::min(innerPixelHeight(), kMaxSurfacePixels);
  if (w > 0 && static_cast<long long>(w) * h > kMaxSurfaceArea) {
    h = static_cast<int>(kMaxSurfaceArea / w);
  }
  raster_.resize(w, h, backColor_);
}

// ---- scale ----

double PictureBox::ScaleWidth() const {
  switch (scaleMode_) {
    case kScaleUser:
      return scaleWidth_;
    case kScalePixels:
      return innerPixelWidth();
    default:
      return std::max(0.0, width_ - 2 * borderTwips());
  }
}

double PictureBox::ScaleHeight() const {
  switch (scaleMode_) {
    case kScaleUser:
      return scaleHeight_;
    case kScalePixels:
      return innerPixelHeight();
    default:
      return std::max(0.0, height_ - 2 * borderTwips());
  }
}

void PictureBox::setScaleMode(int mode) {
  if (mode == kScaleUser) {
    const double w = ScaleWidth(), h = ScaleHeight();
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
  setScaleMode(kScaleUser);
  scaleLeft_ = v;
}

void PictureBox::setScaleTop(double v) {
  if (!std::isfinite(v)) raiseInvalidProperty();
  setScaleMode(kScaleUser);
  scaleTop_ = v;
}

void PictureBox::setScaleWidth(double v) {
  requireExtent(v);
  setScaleMode(kScaleUser);
  scaleWidth_ = v;
}

void PictureBox::setScaleHeight(double v) {
  requireExtent(v);
  setScaleMode(kScaleUser);
  scaleHeight_ = v;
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
  return scaleLeft_ + (n > 0 && w != 0 ? px * w / n : px * kTwipsPerPixel);
}

double PictureBox::toUserY(double py) const {
  const int n = innerPixelHeight();
  const double h = ScaleHeight();
  return scaleTop_ + (n > 0 && h != 0 ? py * h / n : py * kTwipsPerPixel);
}

// ---- drawing state ----

void PictureBox::setBackColor(Color c) {
  backColor_ = c & kColorMask;
  raster_.fill(backColor_);
  if (picture_) raster_.blit(*picture_, -windowFirst_, 0);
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
  windowFirst_ = widthPixels > 0 ? std::max(0, firstPixel) : 0;
  windowWidth_ = std::max(0, widthPixels);
  raster_ = Raster();
  resizeRaster();
  if (picture_) raster_.blit(*picture_, -windowFirst_, 0);
}

void PictureBox::Cls() {
  raster_.fill(backColor_);
  if (picture_) raster_.blit(*picture_, -windowFirst_, 0);
  CurrentX = scaleLeft_;
  CurrentY = scaleTop_;
}

void PictureBox::drawBox(int x0, int y0, int x1, int y1, Color pen, bool filled) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x0 == x1 || y0 == y1) return;
  if (filled) {
    raster_.fillRect(x0, y0, x1, y1, pen, drawMode_);
    return;
  }
  // The outline, each pixel combined once even where the edges meet.
  raster_.fillRect(x0, y0, x1, y0 + 1, pen, drawMode_);
  if (y1 - 1 > y0) raster_.fillRect(x0, y1 - 1, x1, y1, pen, drawMode_);
  if (y1 - y0 > 2) {
    raster_.fillRect(x0, y0 + 1, x0 + 1, y1 - 1, pen, drawMode_);
    if (x1 - 1 > x0) raster_.fillRect(x1 - 1, y0 + 1, x1, y1 - 1, pen, drawMode_);
  }
}

void PictureBox::Line(double x1, double y1, double x2, double y2, std::optional<Color> color,
                      int flags) {
  const Color pen = color.value_or(ForeColor) & kColorMask;
  const bool drawable = !std::isnan(x1) && !std::isnan(y1) && !std::isnan(x2) && !std::isnan(y2);
  if (drawable) {
    const int px1 = toPixelX(x1) - windowFirst_, py1 = toPixelY(y1);
    const int px2 = toPixelX(x2) - windowFirst_, py2 = toPixelY(y2);
    if (flags & kLineBoxFilled) {
      drawBox(px1, py1, px2, py2, pen, (flags & kLineFill) != 0);
    } else {
      raster_.line(px1, py1, px2, py2, pen, drawMode_);
    }
  }
  CurrentX = x2;
  CurrentY = y2;
}

double PictureBox::TextWidth(std::string_view text) const {
  int widest = 0;
  for (std::string_view line : splitLines(text)) widest = std::max(widest, font_->lineWidth(line));
  return widest * unitsPerPixelX();
}

double PictureBox::TextHeight(std::string_view text) const {
  const auto lines = static_cast<double>(splitLines(text).size());
  return lines * font_->lineHeight() * unitsPerPixelY();
}

void PictureBox::Print(std::string_view text, bool newline) {
  const std::vector<std::string_view> lines = splitLines(text);
  const double lineUnits = font_->lineHeight() * unitsPerPixelY();
  const int px = toPixelX(CurrentX) - windowFirst_;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int x = i == 0 ? px : toPixelX(scaleLeft_) - windowFirst_;
    const int y = toPixelY(CurrentY);
    font_->drawLine(raster_, x, y, lines[i], ForeColor & kColorMask, drawMode_);
    if (i + 1 < lines.size()) {
      CurrentY += lineUnits;
      CurrentX = scaleLeft_;
    }
  }
  if (newline) {
    CurrentX = scaleLeft_;
    CurrentY += lineUnits;
  } else {
    CurrentX += font_->lineWidth(lines.back()) * unitsPerPixelX();
  }
}

void PictureBox::Refresh() {
  const auto handler = onRefresh;
  if (handler) handler();
}

// ---- focus and events ----

void PictureBox::SetFocus() {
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
