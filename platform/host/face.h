// Composes a control's face into one image: its drawing surfaces (placed at their Left/Top,
// so a wide strip scrolled by a negative Left shows its right part, clipped to the control),
// the lines drawn on a surface, scroll bars, buttons and labels. The caller lists the
// children with their stacking order; the composer knows nothing of the control itself.
#pragma once

#include <variant>
#include <vector>

#include "platform/host/controls.h"
#include "platform/host/font.h"
#include "platform/host/picture_box.h"
#include "platform/host/raster.h"

namespace host {

struct FaceItem {
  using Child = std::variant<const PictureBox*, const HScrollBar*, const Button*, const Label*>;

  Child child;
  // Lines that belong to a surface, in its units; they move and clip with it.
  std::vector<const Line*> lines;
  // Stacking order: higher values are drawn later, over lower ones; equal values keep the
  // order of the list.
  int z = 0;
};

// Look of the plainly drawn children.
struct FaceStyle {
  Color buttonFace = 0xF0F0F0;
  Color frame = 0x707070;
  Color text = 0x000000;
  Color disabledText = 0xA0A0A0;
  Color trough = 0xE8E8E8;
  Color thumb = 0xC0C0C0;
  Color shadow = 0x808080;
  Color highlight = 0xFFFFFF;
};

// A face `widthTwips` x `heightTwips` (15 twips per pixel) on `background` with the items drawn
// in stacking order. Null children and hidden ones are skipped.
Raster composeFace(double widthTwips, double heightTwips, Color background,
                   const std::vector<FaceItem>& items, const FaceStyle& style = {},
                   const Font& font = Font::defaultFont());

}  // namespace host
