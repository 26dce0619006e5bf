// The page's side of a few calls the game's runtime makes, linked into junction.js in place of
// emscripten's own.
mergeInto(LibraryManager.library, {
  // Drawing-buffer pixels per CSS pixel: the screen's own ratio, but never more pixels in all than
  // the game's 1080 x 1920 canvas, so a phone's dense screen is not filled at three times the pixels
  // the picture has (a phone at ratio 2.625 would otherwise draw 2.8 x 5 thousand pixels a frame).
  // SDL asks again at each resize, so the budget follows the page's shape. The page lowers it
  // further while frames come slowly (Module.junctionPixelScale, 1 at full budget), down to one
  // pixel per CSS pixel.
  emscripten_get_device_pixel_ratio: function() {
    var ratio = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1;
    var canvas = Module['canvas'];
    var width = canvas ? canvas.clientWidth : 0, height = canvas ? canvas.clientHeight : 0;
    if (width > 0 && height > 0) ratio = Math.min(ratio, Math.max(1, Math.sqrt(1080 * 1920 / (width * height))));
    var scale = Module['junctionPixelScale'] || 1;
    return Math.max(Math.min(ratio, 1), ratio * scale);
  },
});
