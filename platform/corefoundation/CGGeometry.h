#pragma once
// Points of the platform's drawing layer: two doubles.

struct CGPoint {
  double x = 0;
  double y = 0;
};
