// The page's half of the host bridge under WebKitGTK, in the page's own script world. The page talks to the host
// through the same call on every platform; here it hands the message, as JSON text, to the bridge world through an
// event on the top document. Every global it uses is taken before the page's scripts run.
(function () {
  var w = window.chrome = window.chrome || {};
  w.webview = w.webview || {};
  var d = document, E = CustomEvent, send = EventTarget.prototype.dispatchEvent, json = JSON.stringify;
  w.webview.postMessage = function (v) {
    var t = json(v);
    if (typeof t !== 'string') return;
    send.call(d, new E('kavri-host-message', {detail: t}));
  };
})();
