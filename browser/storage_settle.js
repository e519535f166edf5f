// A document that unloads has its unfinished IndexedDB transactions aborted (WebKit and Chromium alike, as the
// IndexedDB standard says), so a save a game begins when it is hidden (visibilitychange) is lost unless it has
// finished when the page goes. This keeps count of the transactions the page has begun and offers the client a
// promise that settles once the page is hidden (its own visibilitychange handlers have run: the engine may deliver
// the change after the client's question) and none of them is left; the client lets the page go then, or when its
// close bound passes (browser/storage_settle.h). Every global it uses is taken before the page's scripts run.
(function () {
  var proto = window.IDBDatabase && IDBDatabase.prototype;
  if (!proto || typeof proto.transaction !== 'function') return;
  var begin = proto.transaction, listen = EventTarget.prototype.addEventListener, P = Promise, d = document;
  var unlisten = EventTarget.prototype.removeEventListener;
  var visibility = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState').get;
  var pending = 0, waiting = [];
  function ended() {
    pending -= 1;
    if (pending > 0) return;
    var settle = waiting;
    waiting = [];
    for (var i = 0; i < settle.length; i += 1) settle[i]();
  }
  proto.transaction = function () {
    var transaction = begin.apply(this, arguments);
    pending += 1;
    listen.call(transaction, 'complete', ended);
    listen.call(transaction, 'abort', ended);
    return transaction;
  };
  Object.defineProperty(window, Symbol.for('kavri.storageSettled'), {
    value: function () {
      return new P(function (resolve) {
        function whenDone() { if (pending === 0) resolve(); else waiting.push(resolve); }
        if (visibility.call(d) === 'hidden') return whenDone();
        // Listening after the page's own handlers: by then they have begun their saves.
        listen.call(d, 'visibilitychange', function hidden() {
          if (visibility.call(d) !== 'hidden') return;
          unlisten.call(d, 'visibilitychange', hidden);
          whenDone();
        });
      });
    },
  });
})();
