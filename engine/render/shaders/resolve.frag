// A picture's samples averaged into its cell of the atlas, as a resolving blit averages them (at
// full precision, so that the colours come out the same); the rest of the cell (left by a picture
// of other proportions) is cleared.
precision highp float;
precision highp int;
uniform highp sampler2DMS uSamples;
uniform ivec2 uOrigin;  // the cell's bottom-left texel in the atlas
uniform ivec2 uSize;    // the picture's texels from there
uniform int uCount;     // samples per texel
out vec4 fragColor;
void main() {
  ivec2 texel = ivec2(gl_FragCoord.xy) - uOrigin;
  if (texel.x >= uSize.x || texel.y >= uSize.y) {
    fragColor = vec4(0.0);
    return;
  }
  vec4 sum = vec4(0.0);
  for (int i = 0; i < uCount; ++i) sum += texelFetch(uSamples, texel, i);
  fragColor = sum / float(uCount);
}
