/*
 * Draws a control's face into one Raster. composeFace sizes the face from twips, sorts the items
 * by z (ties keep their list order) and hands each visible child to its drawer. Every drawer goes
 * through drawClipped: it cuts the child's rectangle out of the face as a raster of its own, lets
 * the drawer paint it with an offset for the child's corner, and blits it back, so nothing a child
 * draws lands outside its rectangle. Surfaces get an optional sunken border, their image and their
 * lines. Scroll bars, buttons and labels are drawn in FaceStyle colours with the given Font.
 */
#include "platform/host/face.h"

#include <algorithm>
#include <string>

namespace host {

namespace {

// A pixel rectangle [x0, x1) x [y0, y1).
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // A rectangle whose far edge is not past its near edge counts as empty. intersect can return
  // such inverted rectangles when its inputs do not overlap, and this test catches them.
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

Rect intersect(Rect a, Rect b) {
  // Keeps the larger near edges and the smaller far edges; the result may be inverted, which
  // empty() reports.
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Rect pixelRect(double left, double top, double width, double height) {
  const int x = twipsToPixels(left), y = twipsToPixels(top);
  // A negative width or height clamps to 0 and gives an empty rectangle, so the child is not drawn
  // rather than drawn backwards.
  return {x, y, x + std::max(0, twipsToPixels(width)), y + std::max(0, twipsToPixels(height))};
}

Rect pixelRect(const Placement& p) {
  return pixelRect(p.Left, p.Top, p.Width, p.Height);
}

// The part of `face` under `area` (clipped to the face), handed to `draw` as a raster of its
// own with the origin of `area` at (dx, dy), then put back. Drawing cannot leave the area.
template <class Draw>
void drawClipped(Raster& face, Rect area, Draw&& draw) {
  // Example: a surface scrolled to area {-10,5,40,25} on a 100x100 face gives visible {0,5,40,25},
  // a 40x20 part, and dx=-10, dy=0. The drawer paints as if the area's corner were at (-10,0), and
  // the 10 columns left of the face fall outside the part.
  const Rect visible = intersect(area, {0, 0, face.width(), face.height()});
  if (visible.empty()) return;
  Raster part(visible.width(), visible.height());
  // Copies what already lies under the area into the part, so drawers that do not paint every
  // pixel leave the face behind them showing.
  part.blit(face, -visible.x0, -visible.y0);
  draw(part, area.x0 - visible.x0, area.y0 - visible.y0);
  face.blit(part, visible.x0, visible.y0);
}

void frameRect(Raster& r, Rect a, Color c) {
  // Draws a one-pixel border inside the rectangle with four thin fills: top, bottom, left, right.
  if (a.empty()) return;
  r.fillRect(a.x0, a.y0, a.x1, a.y0 + 1, c);
  r.fillRect(a.x0, a.y1 - 1, a.x1, a.y1, c);
  r.fillRect(a.x0, a.y0, a.x0 + 1, a.y1, c);
  r.fillRect(a.x1 - 1, a.y0, a.x1, a.y1, c);
}

// A caption as the host shows it: "&" marks an access key and is not shown, "&&" shows "&".
std::string shownCaption(const std::string& caption) {
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A lone trailing '&' has no next character, so it is kept. Example: "&File" shows "File",
    // "a&&b" shows "a&b", "a&" shows "a&".
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

void drawSurface(Raster& face, const PictureBox& p, const std::vector<const Line*>& lines,
                 const FaceStyle& style) {
  const Rect outer = pixelRect(p.Left, p.Top, p.Width(), p.Height());
  const int b = twipsToPixels(p.borderTwips());
  if (b > 0) {
    // A sunken frame: shadow above and left, highlight below and right.
    drawClipped(face, outer, [&](Raster& r, int dx, int dy) {
      const int w = outer.width(), h = outer.height();
      // The sunken look comes from layered fills. Highlight covers the whole frame, then shadow
      // covers all but the last column and row, then the face colour is inset by one pixel from
      // the top-left. Only the bottom and right edges keep the highlight, and only the top and
      // left edges keep the shadow.
      r.fillRect(dx, dy, dx + w, dy + h, style.highlight);
      r.fillRect(dx, dy, dx + w - 1, dy + h - 1, style.shadow);
      r.fillRect(dx + 1, dy + 1, dx + w - 1, dy + h - 1, style.buttonFace);
      r.fillRect(dx + 1, dy + 1, dx + w - 2, dy + h - 2, 0x404040);
    });
  }
  // The inner area starts inside the border. Its size comes from the PictureBox's own inner pixel
  // size rather than from outer minus border.
  const Rect inner{outer.x0 + b, outer.y0 + b, outer.x0 + b + p.innerPixelWidth(),
                   outer.y0 + b + p.innerPixelHeight()};
  drawClipped(face, inner, [&](Raster& r, int ox, int oy) {
    // (ox, oy) is where the inner area's corner, the image's origin, falls in `r`.
    r.fill(p.BackColor());  // beyond a capped image the surface shows its background
    // The image is shifted by rasterLeft within the inner area, and each line endpoint goes
    // through the surface's own unit-to-pixel conversion. Both then move with the inner area's
    // corner.
    p.image().copyTo(r, ox + p.rasterLeft(), oy);
    for (const Line* line : lines) {
      if (line == nullptr || !line->Visible) continue;
      r.line(ox + p.toPixelX(line->X1), oy + p.toPixelY(line->Y1), ox + p.toPixelX(line->X2),
             oy + p.toPixelY(line->Y2), line->BorderColor & kColorMask);
    }
  });
}

void drawArrow(Raster& r, int cx, int cy, int size, bool left, Color c) {
  for (int i = 0; i < size; ++i) {  // a small solid triangle pointing left or right
    // Column i is a vertical run of 2i+1 pixels, so the one-pixel tip sits on the pointing side.
    // Example: size 4 pointing left draws columns cx-2..cx+1 with heights 1, 3, 5, 7.
    const int x = left ? cx - size / 2 + i : cx + size / 2 - i;
    r.line(x, cy - i, x, cy + i, c);
  }
}

void drawScrollBar(Raster& face, const HScrollBar& s, const FaceStyle& style) {
  const Rect a = pixelRect(s);
  drawClipped(face, a, [&](Raster& r, int dx, int dy) {
    const int w = a.width(), h = a.height();
    r.fillRect(dx, dy, dx + w, dy + h, style.trough);
    // Each end button is as wide as the bar is high, but never more than half the bar. Example:
    // w=100, h=16 gives 16-pixel buttons and leaves a 68-pixel track.
    const int button = std::min(h, w / 2);
    const Color ink = s.Enabled ? style.text : style.disabledText;
    const Rect leftButton{dx, dy, dx + button, dy + h};
    const Rect rightButton{dx + w - button, dy, dx + w, dy + h};
    for (const Rect& btn : {leftButton, rightButton}) {
      r.fillRect(btn.x0, btn.y0, btn.x1, btn.y1, style.buttonFace);
      frameRect(r, btn, style.frame);
    }
    const int arrow = std::max(1, h / 4);
    drawArrow(r, leftButton.x0 + button / 2, dy + h / 2, arrow, true, ink);
    drawArrow(r, rightButton.x0 + button / 2, dy + h / 2, arrow, false, ink);

    const int track = w - 2 * button;
    const int thumb = std::min(h, track);
    if (!s.Enabled || thumb <= 0) return;  // a disabled bar shows no thumb
    // The span is computed in double so that Max-Min cannot overflow 32 bits. A reversed bar still
    // works: Min 100, Max 0, Value 25 gives (25-100)/(-100)=0.75.
    const double span = static_cast<double>(s.Max()) - s.Min();
    const double at = span == 0 ? 0.0 : (static_cast<double>(s.Value()) - s.Min()) / span;
    // The thumb slides over track-thumb pixels and is rounded to the nearest pixel. Example: track
    // 68, thumb 16, at 0.25 gives 52*0.25+0.5=13.5, truncated to 13, so the thumb starts at dx+29.
    // The clamp keeps an out-of-range Value inside the track.
    const int x = dx + button + static_cast<int>((track - thumb) * std::clamp(at, 0.0, 1.0) + 0.5);
    r.fillRect(x, dy, x + thumb, dy + h, style.thumb);
    frameRect(r, {x, dy, x + thumb, dy + h}, style.frame);
  });
}

void drawButton(Raster& face, const Button& btn, const FaceStyle& style, const Font& font) {
  const Rect a = pixelRect(btn);
  const std::string caption = shownCaption(btn.Caption);
  drawClipped(face, a, [&](Raster& r, int dx, int dy) {
    const int w = a.width(), h = a.height();
    r.fillRect(dx, dy, dx + w, dy + h, style.buttonFace);
    frameRect(r, {dx, dy, dx + w, dy + h}, style.frame);
    // The caption is centred on the button. A caption wider or taller than the button gives a
    // negative offset, and the drawing is clipped by the part raster.
    const int tx = dx + (w - font.lineWidth(caption)) / 2;
    const int ty = dy + (h - font.lineHeight()) / 2;
    font.drawLine(r, tx, ty, caption, btn.Enabled ? style.text : style.disabledText, kRopCopyPen);
  });
}

void drawLabel(Raster& face, const Label& label, const FaceStyle& style, const Font& font) {
  const Rect a = pixelRect(label);
  drawClipped(face, a, [&](Raster& r, int dx, int dy) {
    // A label draws one line from its top-left corner, in the text colour whether or not anything
    // is disabled, and is clipped to its rectangle.
    font.drawLine(r, dx, dy, shownCaption(label.Caption), style.text, kRopCopyPen);
  });
}

}  // namespace

Raster composeFace(double widthTwips, double heightTwips, Color background,
                   const std::vector<FaceItem>& items, const FaceStyle& style, const Font& font) {
  // Each side is clamped to 0..kMaxSurfacePixels, so negative or huge twip sizes still give a
  // raster that can be allocated.
  const int w = std::clamp(twipsToPixels(widthTwips), 0, kMaxSurfacePixels);
  const int h = std::clamp(twipsToPixels(heightTwips), 0, kMaxSurfacePixels);
  Raster face(w, h, background);

  std::vector<const FaceItem*> order;
  for (const FaceItem& item : items) order.push_back(&item);
  // The sort moves pointers to the items and is stable, so items with equal z are drawn in list
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [](const FaceItem* a, const FaceItem* b) { return a->z < b->z; });

  for (const FaceItem* item : order) {
    // Each alternative of the variant goes to its own drawer. A null pointer or a child with
    // Visible false is skipped.
    if (const auto* p = std::get_if<const PictureBox*>(&item->child)) {
      if (*p && (*p)->Visible) drawSurface(face, **p, item->lines, style);
    } else if (const auto* s = std::get_if<const HScrollBar*>(&item->child)) {
      if (*s && (*s)->Visible) drawScrollBar(face, **s, style);
    } else if (const auto* btn = std::get_if<const Button*>(&item->child)) {
      if (*btn && (*btn)->Visible) drawButton(face, **btn, style, font);
    } else if (const auto* label = std::get_if<const Label*>(&item->child)) {
      if (*label && (*label)->Visible) drawLabel(face, **label, style, font);
    }
  }
  return face;
}

}  // namespace host
