// The drawing surface of a control's face: a persistent raster with its own coordinate
// scale, raster-operation drawing, text with real font metrics, focus and mouse-up events.
//
// Geometry (Left, Top, Width, Height) is in twips of the parent, 15 twips per pixel. The
// inner area is the surface less its border (2 pixels = 30 twips on each side with the
// default fixed single border). Drawing coordinates are user units over the inner area:
// twips by default, or a user scale once ScaleWidth or ScaleHeight is set; a user scale is
// kept when the surface is resized. A user unit maps to a pixel by
// (u - ScaleLeft) * innerPixels / ScaleWidth, rounded half to even.
//
// Positions, sizes, scale extents and the current point are Singles (32-bit floats), as the
// host keeps them: a value set is rounded to the nearest Single and reads back that way. The
// points given to Line are rounded to Singles too.
//
// Everything drawn goes into the persistent raster (there is no window that could lose it),
// whatever AutoRedraw says. The raster is tiled, so a strip many hours of sound wide is kept
// whole at a few bytes per column (see tiled_raster.h). It keeps at most
// kMaxSurfaceWidthPixels pixels across, kMaxSurfacePixels down and kMaxSurfaceArea in all;
// drawing beyond that is clipped while the coordinate mapping keeps the full logical size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/host/controls.h"
#include "platform/host/font.h"
#include "platform/host/raster.h"
#include "platform/host/tiled_raster.h"

namespace host {

inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr int kMaxSurfacePixels = 32767;
inline constexpr int kMaxSurfaceWidthPixels = 1 << 22;
inline constexpr long long kMaxSurfaceArea = 1LL << 26;

// Twips to whole pixels (half to even), limited to a range the raster code can walk safely.
int twipsToPixels(double twips);

// Flags of PictureBox::Line: a box with the two points as corners, optionally filled.
inline constexpr int kLineBox = 0x20;
inline constexpr int kLineFill = 0x04;
inline constexpr int kLineBoxFilled = kLineBox | kLineFill;

// Scale modes: a user scale, twips (the default) or pixels.
inline constexpr int kScaleUser = 0;
inline constexpr int kScaleTwips = 1;
inline constexpr int kScalePixels = 3;

class PictureBox : public Focusable {
 public:
  PictureBox();

  // ---- geometry, in twips of the parent ----
  float Left = 0;  // the strip's offset: negative when a wide surface is scrolled
  float Top = 0;
  float Width() const { return width_; }
  float Height() const { return height_; }
  // Negative or non-finite sizes raise Invalid property value (380); a size beyond the range
  // of a Single raises Overflow (6).
  void setWidth(double twips);
  void setHeight(double twips);
  // 0 none, 1 fixed single (2 pixels each side).
  int BorderStyle() const { return borderStyle_; }
  void setBorderStyle(int style);
  double borderTwips() const { return borderStyle_ ? 2 * kTwipsPerPixel : 0.0; }

  // ---- scale ----
  float ScaleLeft() const { return scaleLeft_; }
  float ScaleTop() const { return scaleTop_; }
  float ScaleWidth() const;
  float ScaleHeight() const;
  int ScaleMode() const { return scaleMode_; }
  // Each setter switches to a user scale (the other extent keeps its current value); a zero
  // or non-finite extent raises Invalid property value (380), one beyond a Single Overflow (6).
  void setScaleLeft(double v);
  void setScaleTop(double v);
  void setScaleWidth(double v);
  void setScaleHeight(double v);
  // Twips or pixels (origin back to 0); kScaleUser keeps the current scale as a user scale.
  void setScaleMode(int mode);

  // Size of the inner area in pixels (logical: the raster may be cut at the limits).
  int innerPixelWidth() const { return innerWidth_; }
  int innerPixelHeight() const { return innerHeight_; }
  // User units to inner-area pixels, half to even, limited like twipsToPixels.
  int toPixelX(double x) const;
  int toPixelY(double y) const;
  // Inner-area pixels to user units.
  double toUserX(double px) const;
  double toUserY(double py) const;

  // ---- drawing state ----
  bool AutoRedraw = false;  // kept for the controls; drawing always persists
  Color ForeColor = 0x000000;
  float CurrentX = 0;
  float CurrentY = 0;
  bool Enabled = true;
  bool Visible = true;
  Color BackColor() const { return backColor_; }
  // Like the host's surface, setting the background erases everything drawn.
  void setBackColor(Color c);
  int DrawMode() const { return drawMode_; }
  // One of the binary raster operations 1..16 (13 copy pen, 10 not-XOR pen); anything else
  // raises Invalid property value (380).
  void setDrawMode(int mode);
  // A background image, restored by every Cls at the top-left corner of the inner area.
  void setPicture(Raster picture);

  // ---- drawing ----
  // Fills the inner area with BackColor (and the picture), CurrentX/CurrentY to the origin.
  void Cls();
  // A line between two points, both ends drawn, with `color` (ForeColor when absent) through
  // DrawMode. With kLineBox the points are opposite corners of a box: its outline, or with
  // kLineBoxFilled the whole box filled. A box covers the pixels from the lower corner up to,
  // not including, the higher one, so a box of zero width or height draws nothing. The
  // current point moves to (x2, y2).
  void Line(double x1, double y1, double x2, double y2, std::optional<Color> color = std::nullopt,
            int flags = 0);
  // Text extent in user units; several lines when the text holds line breaks.
  float TextWidth(std::string_view text) const;
  float TextHeight(std::string_view text) const;
  // Draws text at the current point in ForeColor through DrawMode. With `newline` the current
  // point then moves to the start of the next line (CurrentX = ScaleLeft, CurrentY one line
  // down); without it, to the end of the text.
  void Print(std::string_view text, bool newline = true);
  // Repaint request: raises onRefresh so that a presenter can show the new image.
  void Refresh();

  // ---- focus and events ----
  // The focus model of the owning control; SetFocus does nothing without one.
  FocusScope* focusScope = nullptr;
  // Takes the focus. A hidden or disabled surface raises Invalid procedure call (5).
  void SetFocus();
  // Button, shift state and position in user units.
  std::function<void(std::int16_t button, std::int16_t shift, float x, float y)> onMouseUp;
  std::function<void()> onRefresh;

  // A mouse release at an inner-area pixel position, as the host delivers it.
  void mouseUp(std::int16_t button, std::int16_t shift, double xPixels, double yPixels);

  // The persistent image of the inner area, or of its window (below).
  const TiledRaster& image() const { return raster_; }

  // A surface far wider than its view may keep only a window of its inner area: the image
  // then holds `widthPixels` columns from inner pixel `firstPixel` on, whatever the surface's
  // width, and drawing outside them is clipped. Setting the window erases the image (back
  // colour and picture), so its owner draws again what the window should show. A width of 0
  // (the default) keeps the whole inner area.
  void setRasterWindow(int firstPixel, int widthPixels);
  // The inner pixel column where the image starts.
  int rasterLeft() const { return windowFirst_; }
  const Font& font() const { return *font_; }
  void setFont(const Font& font) { font_ = &font; }

 private:
  double unitsPerPixelX() const;
  double unitsPerPixelY() const;
  void resizeRaster();
  void drawBox(int x0, int y0, int x1, int y1, Color pen, bool filled);
  // The background image at the top-left corner of the inner area.
  void drawPicture();

  float width_ = 0;
  float height_ = 0;
  int innerWidth_ = 0;  // pixels, from the size and the border
  int innerHeight_ = 0;
  int borderStyle_ = 1;
  int scaleMode_ = kScaleTwips;
  float scaleLeft_ = 0;
  float scaleTop_ = 0;
  float scaleWidth_ = 0;   // user scale only
  float scaleHeight_ = 0;  // user scale only
  Color backColor_ = 0xFFFFFF;
  int drawMode_ = kRopCopyPen;
  std::optional<Raster> picture_;
  const Font* font_;
  TiledRaster raster_;
  int windowFirst_ = 0;
  int windowWidth_ = 0;  // 0: the whole inner area
};

}  // namespace host
