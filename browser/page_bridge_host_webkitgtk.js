// The host's half of the host bridge under WebKitGTK, in the bridge's own script world, the only world where the
// host's message handler is registered: frames and the page's own scripts never reach it.
(function () {
  var h = window.webkit.messageHandlers.kavriHost;
  document.addEventListener('kavri-host-message', function (e) {
    if (typeof e.detail !== 'string') return;
    var v;
    try { v = JSON.parse(e.detail); } catch (x) { return; }
    h.postMessage(v);
  }, true);
})();
