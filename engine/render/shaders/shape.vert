// Faces are flat, so the light is worked out once per vertex. The fog follows the view depth,
// which (unlike the distance) interpolates exactly across a long road or the ground; its share
// is linear in that depth, so it is worked out per vertex too and only clamped per pixel.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in float aEmissive;
layout(location = 8) in vec3 aNormal0;
layout(location = 9) in vec3 aNormal1;
layout(location = 10) in vec3 aNormal2;
layout(location = 11) in float aRank;
layout(location = 12) in float aShare;  // the share of the shape's alpha at this vertex
uniform mat4 uViewProjection;
uniform vec4 uViewDepth;  // camera forward and its offset: the depth of a world point
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFog;  // start, end, on
// A dim over the whole screen, folded in: its colour and alpha. The fog colour comes dimmed
// alike, and the fog's mix is linear, so the pixel comes out as the dim blended over it would.
uniform vec4 uDim;
out vec4 vColor;
out float vFog;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vec3 color = aColor.rgb;
  if (aEmissive < 0.5) {
    vec3 normal = normalize(mat3(aNormal0, aNormal1, aNormal2) * aNormal);
    color *= uAmbient + uLightColor * max(dot(normal, uToLight), 0.0);
  }
  // The window holds a lit colour clamped; the dim goes over what it holds.
  if (uDim.a > 0.0) color = mix(clamp(color, 0.0, 1.0), uDim.rgb, uDim.a);
  vColor = vec4(color, aColor.a * aShare);
  float depth = dot(world.xyz, uViewDepth.xyz) + uViewDepth.w;
  vFog = uFog.z * (depth - uFog.x) / max(uFog.y - uFog.x, 0.001);
  gl_Position = uViewProjection * world;
  // Flat pieces laid on one another (road, markings) share planes: the later in scene order wins.
  gl_Position.z -= aRank * 2e-7 * gl_Position.w;
}
