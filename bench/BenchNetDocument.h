#pragma once
// The document the network benchmarks render: one layer deep in the seahorse
// valley (maxiter 20000), Width x Height, drawn by Method ("guessing",
// "linear", "multipass"), coloured by the iteration count.

#include <cstdint>
#include <string>

#include "entries/CompEntries.h"

inline std::string BenchNetDocument(const std::string& FormulaFile, const std::string& ColoringFile, int32_t Width,
                                    int32_t Height, const std::string& Method) {
  return MakeEntryHeader("Bench", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
         " height=" + std::to_string(Height) + " layers=1\r\n" + "layer:\r\n  caption=\"L\" method=" + Method +
         "\r\nmapping:\r\n  center=-0.743643887037151/0.131825904205330 magn=10000 angle=0\r\n"
         "formula:\r\n  filename=\"" +
         FormulaFile + "\" entry=\"Mandelbrot\" maxiter=20000 p_bailout=4\r\n"
         "inside:\r\n  transfer=0\r\n"
         "outside:\r\n  filename=\"" + ColoringFile + "\" entry=\"Count\" transfer=1\r\n"
         "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
         "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
}
