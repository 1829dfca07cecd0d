// The vertices of a line or an outline as the page needs them, made as they come. A vertex on
// the one before is dropped, and so is the middle of a straight run across or up the page; the
// path drawn is the same. A path given more than kDetailVertices vertices (a curve of thousands
// of distinct values, whose steps are smaller than a pixel) is also thinned: a vertex goes when
// the line past it stays within a tolerance of it (kThinning on the page), so what is drawn
// lies within that distance of every vertex given. The same works in data units, with the
// points per unit of each coordinate given, where a template thins what it keeps.
#pragma once

#include <cstddef>
#include <vector>

namespace zuv::graphics {

inline constexpr size_t kDetailVertices = 4000;
inline constexpr double kThinning = 0.05;  // points

struct PagePoint {
  double x = 0, y = 0;
};

class PagePath {
 public:
  // `given`: how many vertices will come. Without thinning when a scale is not a positive
  // finite number.
  explicit PagePath(size_t given, double tolerance = kThinning, double x_scale = 1, double y_scale = 1);
  // A path whose length is not known: thinned once more than kDetailVertices vertices have
  // come, from its first vertex on, as if it had been known from the start.
  static PagePath of_unknown_length(double tolerance, double x_scale, double y_scale);
  void add(PagePoint p);
  std::vector<PagePoint> finish();

 private:
  void keep(PagePoint p);  // past the first stage
  void thin(PagePoint p);
  void open_window(PagePoint p);

  bool thinning_;
  bool can_thin_;              // the tolerance and scales allow it
  bool decide_later_ = false;  // thinning begins when the vertices come to more than kDetailVertices
  size_t added_ = 0;
  double tol_, sx_, sy_;
  std::vector<PagePoint> out_;
  // The first stage: the last two vertices, which a straight run may still replace.
  PagePoint a_, b_;
  size_t held_ = 0;
  // The second stage (the sleeve of Zhao and Saalfeld), in points: from the last vertex kept,
  // the directions between lo and hi in which a line passes within the tolerance of every
  // vertex since.
  PagePoint anchor_, last_;
  bool pending_ = false, window_ = false;
  double lo_x_ = 1, lo_y_ = 0, hi_x_ = 1, hi_y_ = 0;
  double reach_ = 0;
};

}  // namespace zuv::graphics
