(function () {
  var last = '';
  function send(value) {
    if (value !== last) {
      last = value;
      chrome.webview.postMessage('orientation:' + value);
    }
  }
  // Set while a look is owed for document changes that touched no canvas: they cannot change the canvases' answer,
  // but the engine's design size may have changed beside them, so one look per animation frame answers them all.
  var owedLook = 0;
  // A game that locks the screen orientation tells us its shape at once; a refused lock never surfaces.
  try {
    if (screen.orientation && screen.orientation.lock) {
      var original = screen.orientation.lock.bind(screen.orientation);
      screen.orientation.lock = function (value) {
        // An owed look goes first, so reports keep the order of the changes that caused them.
        if (owedLook) detect();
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
  // Live, so a look walks the canvases only, never the whole document.
  var canvases = document.getElementsByTagName('canvas');
  // Pixel size of the largest canvas (first in document order among equals) at the last count; recounted only when
  // a canvas came, went or changed its width or height, or at a timed look.
  var canvasWidth = 0;
  var canvasHeight = 0;
  var recount = true;
  function countCanvases() {
    var width = 0;
    var height = 0;
    for (var i = 0; i < canvases.length; i++) {
      var c = canvases[i];
      if (c.width > 0 && c.height > 0 && c.width * c.height > width * height) {
        width = c.width;
        height = c.height;
      }
    }
    canvasWidth = width;
    canvasHeight = height;
    recount = false;
  }
  function detect() {
    if (owedLook) {
      cancelAnimationFrame(owedLook);
      owedLook = 0;
    }
    try {
      var width = 0;
      var height = 0;
      if (window.cc && cc.view && cc.view.getDesignResolutionSize) {
        var design = cc.view.getDesignResolutionSize();
        width = design.width;
        height = design.height;
      }
      if (!width || !height) {
        if (recount) countCanvases();
        width = canvasWidth;
        height = canvasHeight;
      }
      if (width > height * 1.2) {
        send('landscape');
      } else if (height > width * 1.2) {
        send('portrait');
      }
    } catch (e) {}
  }
  // The timers look afresh, so nothing the observer could miss stays unseen for longer than one period.
  function timedLook() {
    recount = true;
    detect();
  }
  function holdsCanvas(nodes) {
    for (var i = 0; i < nodes.length; i++) {
      var node = nodes[i];
      if (node.nodeType === 1 && (node.localName === 'canvas' ||
          (node.firstElementChild && node.getElementsByTagName('canvas').length))) {
        return true;
      }
    }
    return false;
  }
  function onChanges(records) {
    for (var i = 0; i < records.length; i++) {
      var r = records[i];
      if (r.type === 'attributes' ? r.target.localName === 'canvas' :
          holdsCanvas(r.addedNodes) || holdsCanvas(r.removedNodes)) {
        recount = true;
        detect();
        return;
      }
    }
    if (!owedLook) owedLook = requestAnimationFrame(detect);
  }
  // The script runs as the document is created, before its root element exists (so in Chromium): then watch the
  // document itself, which also sees the root arrive and everything below it. Only width and height are watched of
  // the attributes (setting a canvas's width or height property sets the attribute too), so the page's own style
  // and class traffic costs nothing here.
  new MutationObserver(onChanges).observe(document.documentElement || document,
    {childList: true, subtree: true, attributeFilter: ['width', 'height']});
  // A hidden page runs no animation frames: an owed look is taken when it shows again, or by the periodic look.
  document.addEventListener('visibilitychange', function () {
    if (owedLook && !document.hidden) detect();
  });
  window.addEventListener('resize', function () { setTimeout(timedLook, 100); });
  setInterval(timedLook, 1200);
  setTimeout(timedLook, 100);
})();
