// Camera-facing quads (particles, world labels) and UI quads: position, atlas uv and colour;
// the atlas gives the coverage.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;
uniform vec4 uDim;  // a dim over the whole screen, folded into the quads under it
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  if (uDim.a > 0.0) vColor.rgb = mix(clamp(aColor.rgb, 0.0, 1.0), uDim.rgb, uDim.a);
  gl_Position = uTransform * vec4(aPosition, 1.0);
}
