#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace tavrel::shell {

// The window icon: the brand image (white figures on a rounded square of the brand blue) drawn
// at 32 × 32 RGBA pixels. The caller owns the returned reference.
GdkPixbuf* create_brand_icon();

}  // namespace tavrel::shell
