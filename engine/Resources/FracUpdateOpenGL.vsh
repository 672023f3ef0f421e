// The display's vertex shader: positions come in clip space; both pairs of
// texture coordinates pass on unchanged.
attribute vec2 aPosition;
attribute vec2 aTexCoord;
attribute vec2 aBackgroundTexCoord;
varying vec2 vTexCoord;
varying vec2 vBackgroundTexCoord;

void main() {
  gl_Position = vec4(aPosition, 0.0, 1.0);
  vTexCoord = aTexCoord;
  vBackgroundTexCoord = aBackgroundTexCoord;
}
