#pragma once
// Points, sizes and rectangles of the platform's drawing layer: doubles.

struct CGPoint {
  double x = 0;
  double y = 0;
};

struct CGSize {
  double width = 0;
  double height = 0;
};

// Origin and size; where the framework hands rectangles to the program the
// origin is the top-left corner and y grows downward.
struct CGRect {
  CGPoint origin;
  CGSize size;
};

static_assert(sizeof(CGPoint) == 16 && sizeof(CGSize) == 16 && sizeof(CGRect) == 32);
