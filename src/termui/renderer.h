#pragma once
// Turns successive frames (the view's text) into the terminal bytes that update the screen,
// rewriting only the lines that changed since the previous frame.
#include <string>
#include <string_view>
#include <vector>

namespace ovk::termui {

class Renderer {
 public:
  // Screen size in cells; 0 means unknown (no clipping in that direction). A change of size
  // forces a full repaint.
  void Resize(int width, int height);
  // The next frame forgets what is on screen and repaints everything (after switching
  // screens, or when something else may have written to the terminal).
  void Invalidate();
  // The bytes that bring the screen from the previous frame to `view` (empty when nothing
  // changed). Lines are clipped to the width and the frame to the height.
  std::string Render(std::string_view view);
  // Number of lines rewritten by the last Render (for tests and benchmarks).
  int LastRepainted() const { return lastRepainted_; }

 private:
  int width_ = 0;
  int height_ = 0;
  bool full_ = true;
  int lastRepainted_ = 0;
  std::vector<std::string> lines_;  // what is on screen now
};

}  // namespace ovk::termui
