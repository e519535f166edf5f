// Shared by the benchmark's pages: reports to the loopback server that serves them, and posts to the host the way a
// game does, through whichever channel the program offers.
var bench = (function () {
  function report(step, fields) {
    var query = 'step=' + encodeURIComponent(step) + '&w=' + innerWidth + '&h=' + innerHeight;
    for (var key in fields) query += '&' + key + '=' + encodeURIComponent(fields[key]);
    navigator.sendBeacon('/bench/report?' + query, '');
  }
  // The server answers /bench/go only when the benchmark has measured what comes before the next step.
  function waitForGo(step) {
    return fetch('/bench/go?step=' + encodeURIComponent(step), {cache: 'no-store'}).then(function (r) {
      return r.text();
    });
  }
  // The client's bridge, else the bare window's no-op handler on the same channel, else nothing (Chromium).
  function poster() {
    if (window.chrome && chrome.webview && chrome.webview.postMessage) {
      return function (v) { chrome.webview.postMessage(v); };
    }
    if (window.webkit && webkit.messageHandlers && webkit.messageHandlers.kavriHost) {
      var h = webkit.messageHandlers.kavriHost;
      return function (v) { h.postMessage(v); };
    }
    return null;
  }
  // Counts animation frames from `warmUp` ms after the call for `seconds` and reports them per second; reports
  // `step`-start when the count begins, so the benchmark reads the CPU spent over the same frames.
  function countFrames(step, warmUp, seconds, onFrame) {
    var frames = 0;
    var counting = false;
    var began = 0;
    function frame(now) {
      if (onFrame) onFrame(now);
      if (counting) {
        frames++;
        if (now - began >= seconds * 1000) {
          report(step, {fps: (frames / ((now - began) / 1000)).toFixed(2), frames: frames});
          counting = false;
          seconds = Infinity;
        }
      }
      requestAnimationFrame(frame);
    }
    setTimeout(function () {
      requestAnimationFrame(function (now) {
        counting = true;
        began = now;
        frames = 0;
        report(step + '-start', {});
      });
    }, warmUp);
    requestAnimationFrame(frame);
  }
  // A number the benchmark put in the page's query, else `fallback`.
  function queryNumber(name, fallback) {
    var value = Number(new URLSearchParams(location.search).get(name));
    return value > 0 ? value : fallback;
  }
  return {report: report, waitForGo: waitForGo, poster: poster, countFrames: countFrames, queryNumber: queryNumber};
})();
addEventListener('load', function () { bench.report('load', {}); });
