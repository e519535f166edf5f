(function () {
  // The page's globals this script calls, taken as the document starts, before the page's own scripts: a page that
  // wraps requestAnimationFrame (a frame meter, a frame limiter) or a timer would otherwise count this script's
  // calls as its own, and one that replaces them could stop the looks.
  var requestFrame = window.requestAnimationFrame.bind(window);
  var cancelFrame = window.cancelAnimationFrame.bind(window);
  var later = window.setTimeout.bind(window);
  var every = window.setInterval.bind(window);
  var clock = Date.now;
  var Observer = window.MutationObserver;
  var listen = EventTarget.prototype.addEventListener;
  var webview = chrome.webview;
  var post = webview.postMessage;
  var last = '';
  function send(value) {
    if (value !== last) {
      last = value;
      post.call(webview, 'orientation:' + value);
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
  // Live, so the canvases are found by the browser's own walk of the document, never by one of ours.
  var canvases = document.getElementsByTagName('canvas');
  // The canvases in document order at the last count, and the pixel size of the largest (the first among equals).
  var counted = [];
  var canvasWidth = 0;
  var canvasHeight = 0;
  // Only the counted canvases are watched for a new width or height (setting the property sets the attribute too).
  // A watch on the whole document has the engine check every attribute the page sets and keep a note on every node
  // it removes; on a page that rewrites much of its document in every frame, that showed in the page's memory.
  var sizeObserver = new Observer(onResized);
  function countCanvases() {
    var width = 0;
    var height = 0;
    var previous = counted;
    var same = canvases.length === previous.length;
    counted = [];
    for (var i = 0; i < canvases.length; i++) {
      var c = canvases[i];
      if (c !== previous[i]) same = false;
      counted.push(c);
      if (c.width > 0 && c.height > 0 && c.width * c.height > width * height) {
        width = c.width;
        height = c.height;
      }
    }
    canvasWidth = width;
    canvasHeight = height;
    if (!same) {
      sizeObserver.disconnect();
      for (var j = 0; j < counted.length; j++) {
        sizeObserver.observe(counted[j], {attributeFilter: ['width', 'height']});
      }
    }
  }
  function detect(recount) {
    if (owedLook) {
      cancelFrame(owedLook);
      owedLook = 0;
    }
    try {
      if (recount === true) countCanvases();
      var width = 0;
      var height = 0;
      if (window.cc && cc.view && cc.view.getDesignResolutionSize) {
        var design = cc.view.getDesignResolutionSize();
        width = design.width;
        height = design.height;
      }
      if (!width || !height) {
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
  function oweLook() {
    if (!owedLook) owedLook = requestFrame(detect);
  }
  // The timers count afresh, so nothing the observers could miss stays unseen for longer than one period.
  function timedLook() {
    detect(true);
  }
  // Whether canvases came, went or changed places since the last count.
  function canvasesMoved() {
    if (canvases.length !== counted.length) return true;
    for (var i = 0; i < counted.length; i++) {
      if (canvases[i] !== counted[i]) return true;
    }
    return false;
  }
  // A canvas that has left since the last count is still watched until the next one; its change makes that count.
  function onResized() {
    detect(true);
  }
  // A page that rewrites much of its document in every frame (a DOM game, a long list) would have the engine keep a
  // record of every child change for the child observer, and the nodes each record holds stay alive until the page's
  // garbage collector comes round: in WebKit that was a third more memory and fewer frames. While the traffic lasts
  // the observer is let go and the canvases are compared once per animation frame instead; every so many frames it
  // watches for one frame again, and once a watched frame stays below the mark it takes over as before.
  var childObserver = new Observer(onMoved);
  var busyRecords = 500;
  var busyWindowMs = 250;
  var busyProbeFrames = 30;
  var recordsSince = 0;
  var countedSince = 0;
  var busyFrame = 0;
  var busyFrames = 0;
  var probing = false;
  function watchChildren() {
    childObserver.observe(root, {childList: true, subtree: true});
  }
  function onMoved(records) {
    if (canvasesMoved()) {
      detect(true);
    } else {
      oweLook();
    }
    var now = clock();
    if (now - countedSince > busyWindowMs) {
      countedSince = now;
      recordsSince = 0;
    }
    recordsSince += records.length;
    if (recordsSince >= busyRecords) lookPerFrame();
  }
  function lookPerFrame() {
    childObserver.disconnect();
    recordsSince = 0;
    probing = false;
    busyFrames = 0;
    if (!busyFrame) busyFrame = requestFrame(busyLook);
  }
  function busyLook() {
    busyFrame = 0;
    if (probing) {
      // A whole frame watched without heavy traffic: the observer stays.
      probing = false;
      return;
    }
    if (canvasesMoved()) {
      detect(true);
    } else {
      detect();
    }
    if (++busyFrames % busyProbeFrames === 0) {
      probing = true;
      recordsSince = 0;
      countedSince = clock();
      watchChildren();
    }
    busyFrame = requestFrame(busyLook);
  }
  // The script runs as the document is created, before its root element exists (so in Chromium): then watch the
  // document itself, which also sees the root arrive and everything below it. The page's style and class traffic
  // costs nothing here; a change of children anywhere costs one comparison of the canvases, however many nodes it
  // moved.
  var root = document.documentElement || document;
  watchChildren();
  // A hidden page runs no animation frames: an owed look is taken when it shows again, or by the periodic look.
  listen.call(document, 'visibilitychange', function () {
    if (owedLook && !document.hidden) detect();
  });
  listen.call(window, 'resize', function () { later(timedLook, 100); });
  every(timedLook, 1200);
  later(timedLook, 100);
})();
