#include "zuv/graphics/page_path.h"

#include <algorithm>
#include <cmath>

namespace zuv::graphics {
namespace {

bool between(double a, double b, double c) { return (a <= b && b <= c) || (a >= b && b >= c); }

}  // namespace

PagePath::PagePath(size_t given, double tolerance, double x_scale, double y_scale)
    : can_thin_(std::isfinite(x_scale) && x_scale > 0 && std::isfinite(y_scale) && y_scale > 0 && tolerance > 0),
      tol_(tolerance),
      sx_(x_scale),
      sy_(y_scale) {
  thinning_ = given > kDetailVertices && can_thin_;
  if (!thinning_) out_.reserve(given);
}

PagePath PagePath::of_unknown_length(double tolerance, double x_scale, double y_scale) {
  PagePath path(0, tolerance, x_scale, y_scale);
  path.decide_later_ = path.can_thin_;
  return path;
}

void PagePath::add(PagePoint p) {
  if (decide_later_ && ++added_ > kDetailVertices) {
    // Long after all: the vertices kept so far are thinned as they would have been.
    decide_later_ = false;
    thinning_ = true;
    std::vector<PagePoint> kept = std::move(out_);
    out_.clear();
    for (const PagePoint &k : kept) thin({k.x * sx_, k.y * sy_});
  }
  if (held_ > 0 && b_.x == p.x && b_.y == p.y) return;
  if (held_ == 2) {
    const bool across = a_.y == b_.y && b_.y == p.y && between(a_.x, b_.x, p.x);
    const bool up = a_.x == b_.x && b_.x == p.x && between(a_.y, b_.y, p.y);
    if (across || up) {
      b_ = p;
      return;
    }
    keep(a_);
  }
  if (held_ > 0) a_ = b_;
  b_ = p;
  held_ = std::min<size_t>(held_ + 1, 2);
}

std::vector<PagePoint> PagePath::finish() {
  if (held_ == 2) keep(a_);
  if (held_ > 0) keep(b_);
  held_ = 0;
  if (thinning_ && pending_) out_.push_back(last_);
  pending_ = false;
  if (thinning_ && (sx_ != 1 || sy_ != 1)) {
    for (PagePoint &p : out_) p = {p.x / sx_, p.y / sy_};
  }
  return std::move(out_);
}

void PagePath::keep(PagePoint p) {
  if (thinning_) {
    thin({p.x * sx_, p.y * sy_});
  } else {
    out_.push_back(p);
  }
}

// The directions from the anchor that pass within the tolerance of p: p's direction turned
// either way by the angle whose sine is tolerance / distance. Only the sense of a direction
// matters, so they are kept unnormalized: (dx, dy) scaled by cos and by sin of that angle, in
// units of the distance.
void PagePath::open_window(PagePoint p) {
  const double dx = p.x - anchor_.x, dy = p.y - anchor_.y, d2 = dx * dx + dy * dy;
  reach_ = std::sqrt(d2);
  window_ = reach_ > tol_;
  if (!window_) return;
  const double k = std::sqrt(d2 - tol_ * tol_);
  lo_x_ = dx * k + dy * tol_, lo_y_ = dy * k - dx * tol_;
  hi_x_ = dx * k - dy * tol_, hi_y_ = dy * k + dx * tol_;
}

void PagePath::thin(PagePoint p) {
  if (out_.empty()) {
    out_.push_back(p);
    anchor_ = last_ = p;
    return;
  }
  const double dx = p.x - anchor_.x, dy = p.y - anchor_.y, d2 = dx * dx + dy * dy;
  bool on = d2 <= tol_ * tol_;
  if (!on && !window_) {
    open_window(p);
    on = true;
  } else if (!on && lo_x_ * dy - lo_y_ * dx >= 0 && dx * hi_y_ - dy * hi_x_ >= 0) {
    // Inside the window (between lo and hi, anticlockwise), and not back towards the anchor:
    // narrow the window to p's own directions.
    const double d = std::sqrt(d2);
    if (d + tol_ >= reach_) {
      const double k = std::sqrt(d2 - tol_ * tol_);
      const double lx = dx * k + dy * tol_, ly = dy * k - dx * tol_, hx = dx * k - dy * tol_, hy = dy * k + dx * tol_;
      if (lo_x_ * ly - lo_y_ * lx > 0) lo_x_ = lx, lo_y_ = ly;
      if (hx * hi_y_ - hy * hi_x_ > 0) hi_x_ = hx, hi_y_ = hy;
      reach_ = std::max(reach_, d);
      on = true;
    }
  }
  if (!on) {
    out_.push_back(last_);
    anchor_ = last_;
    open_window(p);
  }
  last_ = p;
  pending_ = true;
}

}  // namespace zuv::graphics
