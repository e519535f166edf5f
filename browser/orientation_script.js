(function () {
  var last = '';
  function send(value) {
    if (value !== last) {
      last = value;
      chrome.webview.postMessage('orientation:' + value);
    }
  }
  // A game that locks the screen orientation tells us its shape at once; a refused lock never surfaces.
  try {
    if (screen.orientation && screen.orientation.lock) {
      var original = screen.orientation.lock.bind(screen.orientation);
      screen.orientation.lock = function (value) {
        var text = String(value);
        if (text.indexOf('landscape') !== -1) {
          send('landscape');
        } else if (text.indexOf('portrait') !== -1) {
          send('portrait');
        }
        return original(value).catch(function () {});
      };
    }
  } catch (e) {}
  function detect() {
    try {
      var width = 0;
      var height = 0;
      if (window.cc && cc.view && cc.view.getDesignResolutionSize) {
        var design = cc.view.getDesignResolutionSize();
        width = design.width;
        height = design.height;
      }
      if (!width || !height) {
        var canvases = Array.prototype.slice.call(document.querySelectorAll('canvas'))
          .filter(function (c) { return c.width > 0 && c.height > 0; })
          .sort(function (a, b) { return b.width * b.height - a.width * a.height; });
        if (canvases.length) {
          width = canvases[0].width;
          height = canvases[0].height;
        }
      }
      if (width > height * 1.2) {
        send('landscape');
      } else if (height > width * 1.2) {
        send('portrait');
      }
    } catch (e) {}
  }
  // The script runs as the document is created, before its root element exists (so in Chromium): then watch the
  // document itself, which also sees the root arrive and everything below it.
  new MutationObserver(detect).observe(document.documentElement || document,
    {childList: true, subtree: true, attributes: true});
  window.addEventListener('resize', function () { setTimeout(detect, 100); });
  setInterval(detect, 1200);
  setTimeout(detect, 100);
})();
