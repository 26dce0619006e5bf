// A cached picture of a part of the UI, drawn pixel for pixel where it was painted: it holds the
// part's colour already multiplied by its coverage, so it is blended with (one, one − alpha).
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = texture(uAtlas, vUv); }
