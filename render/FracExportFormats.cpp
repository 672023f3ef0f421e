#include "render/FracExportFormats.h"

int32_t PackBits(uint8_t* Dest, const uint8_t* Source, int32_t Count) {
  uint8_t* Out = Dest;
  int32_t I = 0;
  while (I < Count) {
    uint8_t C = Source[I];
    if (I + 1 < Count && Source[I + 1] == C) {
      // A run: 128 copies at most per packet; a single byte left over after a
      // full packet starts the next packet instead.
      int32_t K = 2;
      I += 2;
      while (I < Count && Source[I] == C) {
        if (K == 128) {
          *Out++ = 129;
          *Out++ = C;
          K = 1;
        } else {
          ++K;
        }
        ++I;
      }
      if (K == 1) {
        --I;
      } else {
        *Out++ = static_cast<uint8_t>(257 - K);
        *Out++ = C;
      }
    } else {
      // A literal ends where the next byte repeats its last one and either is
      // the last input byte or is followed by another copy.
      uint8_t* Header = Out++;
      *Out++ = C;
      int32_t Length = 1;
      ++I;
      while (I < Count) {
        uint8_t D = Source[I];
        if (D == C && (I + 1 == Count || Source[I + 1] == C)) break;
        if (Length == 128) {
          *Header = 127;
          Header = Out++;
          Length = 0;
        }
        *Out++ = D;
        ++Length;
        C = D;
        ++I;
      }
      *Header = static_cast<uint8_t>(Length - 1);
    }
  }
  return static_cast<int32_t>(Out - Dest);
}
