// A square over the whole viewport: the atlas cell a picture's samples are resolved into.
void main() {
  int corner = gl_VertexID % 6;
  float x = (corner == 1 || corner == 2 || corner == 4) ? 1.0 : -1.0;
  float y = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : -1.0;
  gl_Position = vec4(x, y, 0.0, 1.0);
}
