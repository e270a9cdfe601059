// Rectangle arithmetic: right and bottom edges are exclusive.
#include <algorithm>
#include <cstdint>

#include "platform/winuser.h"

// Works on rectangles whose pixels run from left to right - 1 and top to bottom - 1, so equal
// edges already mean empty. Null pointers give 0, except that a null rectangle counts as empty
// here; intersection and union rest on this test.
BOOL IsRectEmpty(const RECT* rect) {
  return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? 1 : 0;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return 0;
  *rect = {left, top, right, bottom};
  return 1;
}

BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL PtInRect(const RECT* rect, POINT point) {
  return rect != nullptr && point.x >= rect->left && point.x < rect->right &&
                 point.y >= rect->top && point.y < rect->bottom
             ? 1
             : 0;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return 0;
  // Built in a local so that `out` may be the same rectangle as `a` or `b`.
  const RECT r = {std::max(a->left, b->left), std::max(a->top, b->top),
                  std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  // Touching edges do not overlap: 0..10 and 10..20 give left 10 and right 10, which is empty.
  if (IsRectEmpty(&r)) {
    *out = {0, 0, 0, 0};
    return 0;
  }
  *out = r;
  return 1;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return 0;
  // An empty rectangle adds nothing, wherever its corners lie; otherwise {0, 0, 0, 0} would pull
  // the union to the origin.
  if (IsRectEmpty(a)) {
    *out = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(out) ? 0 : 1;
}

namespace {

// A sum kept within LONG: extreme coordinates saturate rather than wrap.
LONG add(LONG a, int64_t b) {
  // The sum is made in 64 bits and then clamped: 2147483640 + 10 gives 2147483647.
  return static_cast<LONG>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

}  // namespace

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (rect == nullptr) return 0;
  rect->left = add(rect->left, dx);
  rect->right = add(rect->right, dx);
  rect->top = add(rect->top, dy);
  rect->bottom = add(rect->bottom, dy);
  return 1;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (rect == nullptr) return 0;
  // Widened before the sign changes, since negating the smallest int would overflow.
  rect->left = add(rect->left, -static_cast<int64_t>(dx));
  rect->right = add(rect->right, dx);
  rect->top = add(rect->top, -static_cast<int64_t>(dy));
  rect->bottom = add(rect->bottom, dy);
  return 1;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a != nullptr && b != nullptr && a->left == b->left && a->top == b->top &&
                 a->right == b->right && a->bottom == b->bottom
             ? 1
             : 0;
}

BOOL CopyRect(RECT* out, const RECT* in) {
  if (out == nullptr || in == nullptr) return 0;
  *out = *in;
  return 1;
}
