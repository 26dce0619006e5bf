// Pictures hold premultiplied colour (their edges were resolved over a clear background), so the
// colour is divided back out before the usual blend; the vertex colour tints. The uv is in the
// atlas's texels, as the atlas grows, so it needs the full precision.
in highp vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  highp vec2 uv = vUv / vec2(textureSize(uAtlas, 0));
  vec4 texel = texture(uAtlas, uv);
  vec3 color = texel.a > 0.0 ? texel.rgb / texel.a : vec3(0.0);
  fragColor = vec4(color, texel.a) * vColor;
}
