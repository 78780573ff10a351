// The median of a benchmark's samples: the middle one, or the mean of the middle two.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> Samples) {
  std::sort(Samples.begin(), Samples.end());
  size_t N = Samples.size();
  return N % 2 ? Samples[N / 2] : (Samples[N / 2 - 1] + Samples[N / 2]) / 2;
}
