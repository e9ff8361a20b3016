/*
 * Decides whether a newly written row joins the last band or opens another, by comparing pixel
 * costs.
 */
#include "framework/rowband.h"

#include <algorithm>

namespace Morvane {

void addWrittenRow(std::vector<RowBand>& bands, int row, int left, int right) {
  if (!bands.empty() && bands.back().bottom == row) {
    RowBand& band = bands.back();
    const long long rows = band.bottom - band.top;
    const int joinedLeft = std::min(band.left, left);
    const int joinedRight = std::max(band.right, right);
    const long long joined = (rows + 1) * (joinedRight - joinedLeft);
    const long long apart = rows * (band.right - band.left) + (right - left) + bandCostPixels;
    // Ten rows of columns 0 to 50 and a row reaching 60 cost 660 joined against 688 apart, so they
    // join.
    if (joined <= apart) {
      band = {band.top, row + 1, joinedLeft, joinedRight};
      return;
    }
  }
  bands.push_back({row, row + 1, left, right});
}

} // namespace Morvane
