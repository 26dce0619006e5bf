// Pictures hold premultiplied colour (their edges were resolved over a clear background), so they
// are blended as such, with (one, one − alpha); the vertex colour tints, premultiplied alike. The
// uv is in the atlas's texels, as the atlas grows, so it needs the full precision, and the atlas's
// texel size comes as a uniform rather than being asked of the texture at every pixel.
in highp vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
uniform highp vec2 uTexel;  // one over the atlas's width and height
out vec4 fragColor;
void main() { fragColor = texture(uAtlas, vUv * uTexel) * vec4(vColor.rgb * vColor.a, vColor.a); }
