// The display's fragment shader, compiled once per program with
// "#define PROGRAM n" as its first line:
//   0 normal merge, 1 multiply to hard light, 2 darken to blue (the per
//   channel modes), 3 the HSL modes, 4 a mask (the masked item is the
//   background), 5 a mask shown alone, 6 the 2 x 2 reduction of a frame drawn
//   at twice the size.
// The output is premultiplied by alpha; the blending ONE, ONE_MINUS_SRC_ALPHA
// puts it over what was drawn before. The merge arithmetic follows the 8-bit
// merge of the processor: channels in 0..255, products divided by 255 and
// rounded.
uniform sampler2D sMainTexture;
uniform sampler2D sTableTexture;
uniform sampler2D sMergeBackgroundTexture;
// -1 a premultiplied texel (render textures, checkerboard, sprites); 0 a
// colour image; 1 an index image looked up in the colour table.
uniform float uType;
// 1 for layer images: outside 0..1 the image shows its background value.
// Program 6: half a display pixel across.
uniform float uClip;
// Program 6: half a display pixel down.
uniform float uOpacity;
// 1 when the image's own alpha counts, else it is opaque.
uniform float uTransparent;
uniform float uMergeMode;
varying vec2 vTexCoord;
varying vec2 vBackgroundTexCoord;

// The entry of the colour table for a 16-bit pixel value (256 x 205 table).
vec4 TableColor(float Index) {
  float Row = floor((Index + 0.5) / 256.0);
  float Column = Index - Row * 256.0;
  return texture2D(sTableTexture, vec2((Column + 0.5) / 256.0, (Row + 0.5) / 205.0));
}

// The layer's colour at vTexCoord with straight (not premultiplied) alpha.
vec4 StraightLayerColor() {
  bool Outside = uClip > 0.5 && (vTexCoord.x < 0.0 || vTexCoord.x > 1.0 || vTexCoord.y < 0.0 || vTexCoord.y > 1.0);
  vec4 Color;
  if (uType > 0.5) {
    // The pixel value was uploaded as four 4-bit channels, red the highest.
    float Index = 51202.0;
    if (!Outside) {
      vec4 N = floor(texture2D(sMainTexture, vTexCoord) * 15.0 + 0.5);
      Index = ((N.r * 16.0 + N.g) * 16.0 + N.b) * 16.0 + N.a;
    }
    Color = TableColor(Index);
    if (Outside) Color.a = 0.0;
  } else if (Outside) {
    Color = vec4(0.0);
  } else {
    Color = texture2D(sMainTexture, vTexCoord);
  }
  return Color;
}

// The main colour with straight alpha: layer images have their alpha only
// when transparent; premultiplied texels are divided out.
vec4 MainColor() {
  if (uType < -0.5) {
    vec4 T = texture2D(sMainTexture, vTexCoord);
    return T.a > 0.0 ? vec4(T.rgb / T.a, T.a) : vec4(0.0);
  }
  vec4 C = StraightLayerColor();
  if (uTransparent < 0.5) C.a = 1.0;
  return C;
}

vec4 Premultiplied(vec4 C) { return vec4(C.rgb * C.a, C.a); }

#if PROGRAM >= 1 && PROGRAM <= 3
// Channels in 0..255.
vec3 Bytes(vec3 C) { return floor(clamp(C, 0.0, 1.0) * 255.0 + 0.5); }
// i * j / 255 rounded.
vec3 Mul(vec3 I, vec3 J) { return floor(I * J / 255.0 + 0.5); }
float Mul1(float I, float J) { return floor(I * J / 255.0 + 0.5); }
// A / B truncated, for whole A >= 0 and B > 0.
float Div(float A, float B) { return floor((A + 0.5) / B); }
#endif

#if PROGRAM == 1
vec3 Merge(vec3 L, vec3 B) {
  vec3 One = vec3(255.0);
  if (uMergeMode < 2.5) return Mul(L, B);
  if (uMergeMode < 3.5) return One - Mul(One - L, One - B);
  if (uMergeMode < 4.5)
    return mix(One - Mul(One - L, 2.0 * (One - B)), Mul(L, 2.0 * B), vec3(lessThan(B, vec3(128.0))));
  if (uMergeMode < 5.5)
    return mix(One - Mul(vec3(382.0) - L, One - B), Mul(L + 127.0, B), vec3(lessThan(L, vec3(128.0))));
  return mix(One - Mul(2.0 * (One - L), One - B), Mul(2.0 * L, B), vec3(lessThan(L, vec3(128.0))));
}
#endif

#if PROGRAM == 2
vec3 Merge(vec3 L, vec3 B) {
  if (uMergeMode < 7.5) return min(L, B);
  if (uMergeMode < 8.5) return max(L, B);
  if (uMergeMode < 9.5) return abs(L - B);
  if (uMergeMode < 14.5) return min(L + B, vec3(255.0));
  if (uMergeMode < 15.5) return max(B - L, vec3(0.0));
  if (uMergeMode < 17.5) return vec3(L.r, B.g, B.b);
  if (uMergeMode < 18.5) return vec3(B.r, L.g, B.b);
  return vec3(B.r, B.g, L.b);
}
#endif

#if PROGRAM == 3
// Hue 0..359, saturation and lightness 0..255, divisions truncating.
vec3 ToHSL(vec3 C) {
  float R = C.r, G = C.g, B = C.b;
  float Mn = min(R, min(G, B)), Mx = max(R, max(G, B));
  float L = Div(Mn + Mx, 2.0);
  float D = Mx - Mn;
  if (L == 0.0 || D == 0.0) return vec3(0.0, 0.0, L);
  float H;
  if (R == Mx) {
    if (G == Mn) {
      H = 300.0 + Div(60.0 * (R - B), D);
      if (H == 360.0) H = 0.0;
    } else {
      H = 60.0 - Div(60.0 * (R - G), D);
    }
  } else if (G == Mx) {
    H = B == Mn ? 60.0 + Div(60.0 * (G - R), D) : 180.0 - Div(60.0 * (G - B), D);
  } else {
    H = R == Mn ? 180.0 + Div(60.0 * (B - G), D) : 300.0 - Div(60.0 * (B - R), D);
  }
  float S = L <= 127.0 ? Div(255.0 * D, Mx + Mn) : Div(255.0 * D, 510.0 - Mx - Mn);
  return vec3(H, S, L);
}

vec3 FromHSL(vec3 HSL) {
  float Lt = HSL.z, S = HSL.y;
  float V = Lt <= 127.0 ? Div(Lt * (255.0 + S), 255.0) : Lt + S - Mul1(Lt, S);
  if (V == 0.0) return vec3(0.0);
  float Mn = 2.0 * Lt - V;
  float Sector = Div(HSL.x, 60.0);
  float F = Div((V - Mn) * (HSL.x - Sector * 60.0), 60.0);
  if (Sector < 0.5) return vec3(V, Mn + F, Mn);
  if (Sector < 1.5) return vec3(V - F, V, Mn);
  if (Sector < 2.5) return vec3(Mn, V, Mn + F);
  if (Sector < 3.5) return vec3(Mn, V - F, V);
  if (Sector < 4.5) return vec3(Mn + F, Mn, V);
  return vec3(V, Mn, V - F);
}

vec3 Merge(vec3 L, vec3 B) {
  vec3 Up = ToHSL(L);
  vec3 R = ToHSL(B);
  if (uMergeMode < 10.5) {
    R.x = Up.x;
  } else if (uMergeMode < 11.5) {
    R.y = Up.y;
  } else if (uMergeMode < 12.5) {
    R.xy = Up.xy;
  } else if (uMergeMode < 13.5) {
    R.z = Up.z;
  } else {
    R.x = Up.x + R.x;
    if (R.x >= 360.0) R.x -= 360.0;
    R.yz = clamp(Up.yz + R.yz - 128.0, 0.0, 255.0);
  }
  return FromHSL(R);
}
#endif

#if PROGRAM == 6
// The 2 x 2 reduction of the processor's display (AverageFourColors): the
// channels averaged in linear light, weighted by alpha, in the same whole
// numbers, so that an anti-aliased picture looks the same on either display
// and in an exported image. A plain average of the bytes darkens every edge.
// A channel byte in linear light, 0..65280 (the processor's LinearTable).
float Linear(float I) {
  if (I < 8.0) return I > 0.0 ? 4.0 * I + 1.0 : 0.0;
  return floor(pow(I / 255.0, 2.2) * 65280.0 + 0.5) + (I < 8.5 ? 1.0 : 0.0);
}
// A quarter of the linear range, 0..16320, back to a byte (GammaTable).
float Gamma(float I) { return I < 8.0 ? I : floor(pow(I / 16320.0, 1.0 / 2.2) * 255.0 + 0.5); }
// The straight channel bytes of a premultiplied texel and its alpha byte.
vec4 Bytes(vec4 T) {
  float A = floor(T.a * 255.0 + 0.5);
  return vec4(A > 0.0 ? floor(clamp(T.rgb / T.a, 0.0, 1.0) * 255.0 + 0.5) : vec3(0.0), A);
}
// The linear channels of C weighted by its alpha (the accumulator's terms).
vec3 Weighted(vec4 C) { return floor(vec3(Linear(C.r), Linear(C.g), Linear(C.b)) * C.a / 256.0); }
vec4 Reduce(vec4 T1, vec4 T2, vec4 T3, vec4 T4) {
  vec4 C1 = Bytes(T1), C2 = Bytes(T2), C3 = Bytes(T3), C4 = Bytes(T4);
  float Alphas = C1.a + C2.a + C3.a + C4.a;
  if (Alphas <= 0.0) return vec4(0.0);
  // Sum x 16320 / (255 x Alphas) is Sum x 64 / Alphas; the half keeps a
  // whole quotient from rounding below itself.
  vec3 Index = min(floor(((Weighted(C1) + Weighted(C2) + Weighted(C3) + Weighted(C4)) * 64.0 + 0.5) / Alphas),
                   vec3(16320.0));
  float A = floor(Alphas / 4.0) / 255.0;
  return vec4(vec3(Gamma(Index.r), Gamma(Index.g), Gamma(Index.b)) / 255.0 * A, A);
}
#endif

void main() {
#if PROGRAM == 0
  gl_FragColor = (uType < -0.5 ? texture2D(sMainTexture, vTexCoord) : Premultiplied(MainColor())) * uOpacity;
#elif PROGRAM >= 1 && PROGRAM <= 3
  // Where the background is transparent the layer keeps its own colour,
  // where it is opaque it takes the merged one.
  vec4 L = MainColor();
  vec4 Below = texture2D(sMergeBackgroundTexture, vBackgroundTexCoord);
  vec3 B = Below.a > 0.0 ? Below.rgb / Below.a : vec3(0.0);
  vec3 Merged = Merge(Bytes(L.rgb), Bytes(B)) / 255.0;
  gl_FragColor = Premultiplied(vec4(mix(L.rgb, Merged, Below.a), L.a)) * uOpacity;
#elif PROGRAM == 4
  // The masked item (premultiplied) with its alpha multiplied by the mask's.
  gl_FragColor = texture2D(sMergeBackgroundTexture, vBackgroundTexCoord) * StraightLayerColor().a;
#elif PROGRAM == 5
  // The mask's alpha as an opaque grey.
  gl_FragColor = vec4(vec3(StraightLayerColor().a), 1.0) * uOpacity;
#else
  vec2 D = vec2(uClip, uOpacity) * 0.5;
  gl_FragColor = Reduce(texture2D(sMainTexture, vTexCoord + vec2(-D.x, -D.y)),
                        texture2D(sMainTexture, vTexCoord + vec2(D.x, -D.y)),
                        texture2D(sMainTexture, vTexCoord + vec2(-D.x, D.y)),
                        texture2D(sMainTexture, vTexCoord + vec2(D.x, D.y)));
#endif
}
