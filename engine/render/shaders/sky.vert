// The sky is a band from `uBottom` (clip space) to the top of the screen; its gradient runs over
// the whole screen's height, as if it filled it.
uniform float uBottom;
out float vHeight;
void main() {
  int corner = gl_VertexID % 6;
  float x = (corner == 1 || corner == 2 || corner == 4) ? 1.0 : -1.0;
  float y = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : uBottom;
  vHeight = (y + 1.0) * 0.5;
  gl_Position = vec4(x, y, 0.999, 1.0);
}
