#pragma once
// Still-image writers of the exporter: Windows bitmap, Truevision Targa, TIFF
// and the layered Photoshop document, plus the PackBits run-length encoder
// that the TIFF and Photoshop writers share.

#include <cstdint>

// Encodes Count bytes of Source into Dest and returns the number of bytes
// written, at most PackBitsBound(Count). Runs of two or more equal bytes
// become (257 - k, c) packets, everything else literals of at most 128 bytes;
// the header byte 128 is never emitted.
int32_t PackBits(uint8_t* Dest, const uint8_t* Source, int32_t Count);

// Room that PackBits may need for Count bytes. Only a literal of one byte
// (possible at the end of the input alone) doubles its byte; every other
// packet costs at most one header byte per two bytes, so twice the count
// always suffices ("a b b" takes 5 bytes).
constexpr int64_t PackBitsBound(int64_t Count) { return Count * 2; }
