// A document that unloads has its unfinished IndexedDB transactions aborted (WebKit and Chromium alike, as the
// IndexedDB standard says), so a save a game begins when it is hidden (visibilitychange), or as it goes (beforeunload,
// pagehide), is lost unless it has finished when the page goes. This keeps count of the transactions the document has
// begun and offers the client a promise (browser/storage_settle.h) that settles once:
//   1. the page is hidden (its own visibilitychange handlers have run: the engine may deliver the change after the
//      client's question) and none of its transactions is left;
//   2. the page has been told it goes: beforeunload, then pagehide, dispatched to the live document ahead of the
//      unload, in the top document and then in each same-origin frame, as a browser orders them;
//   3. the transactions those handlers began have finished.
// The client lets the page go then (or when its close bound passes). When the unload comes, its own beforeunload and
// pagehide go no further than this script's listener, the first of all (on the window, in the capture phase), so each
// of the page's handlers runs once. The events dispatched ahead are the page's own kind of event, but not trusted
// (isTrusted is false), and beforeunload asks nothing: the window is closing. A cross-origin frame cannot be reached:
// it hears the unload's own events. The script runs in every frame; only the top document's promise is asked for.
// Every global it uses is taken before the page's scripts run.
(function () {
  var proto = window.IDBDatabase && IDBDatabase.prototype;
  if (!proto || typeof proto.transaction !== 'function') return;
  var begin = proto.transaction, listen = EventTarget.prototype.addEventListener, P = Promise, all = Promise.all;
  var unlisten = EventTarget.prototype.removeEventListener, dispatch = EventTarget.prototype.dispatchEvent;
  var stop = Event.prototype.stopImmediatePropagation, E = Event, PageTransition = window.PageTransitionEvent;
  var visibility = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState').get;
  var lengthOf = Object.getOwnPropertyDescriptor(window, 'length');
  var countFrames = lengthOf && lengthOf.get ? function () { return lengthOf.get.call(window); }
                                             : function () { return 0; };
  var d = document, w = window, key = Symbol.for('kavri.pageLeaving');
  var pending = 0, waiting = [], told = false;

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
  function noneLeft() {
    return new P(function (resolve) { if (pending === 0) resolve(); else waiting.push(resolve); });
  }

  // Once the page has been told, the unload's own events reach none of its listeners.
  function unlessTold(event) { if (told && event.isTrusted) stop.call(event); }
  listen.call(w, 'beforeunload', unlessTold, true);
  listen.call(w, 'pagehide', unlessTold, true);

  // The same-origin frames' own scripts (this one, in them); a frame of another origin throws, or has none.
  function childLeavings() {
    var found = [];
    for (var i = 0, n = countFrames(); i < n; i += 1) {
      try {
        var leaving = w[i][key];
        if (leaving) found.push(leaving);
      } catch (e) {}
    }
    return found;
  }
  function tell(name) {
    told = true;
    var event = name === 'pagehide' && PageTransition ? new PageTransition('pagehide', { persisted: false })
                                                     : new E(name, { cancelable: name === 'beforeunload' });
    try { dispatch.call(w, event); } catch (e) {}
  }

  // What the top document asks of its frames, and each frame of its own: `step` of the leaving, here and below.
  var leaving = {
    // Every transaction here and below has finished.
    settled: function () {
      var waits = [noneLeft()], children = childLeavings();
      for (var i = 0; i < children.length; i += 1) waits.push(children[i].settled());
      return all.call(P, waits);
    },
    // The event named `name` is dispatched here, then in the frames below.
    tell: function (name) {
      tell(name);
      var children = childLeavings();
      for (var i = 0; i < children.length; i += 1) children[i].tell(name);
    },
  };
  Object.defineProperty(w, key, { value: leaving });
  if (w !== w.top) return;

  Object.defineProperty(w, Symbol.for('kavri.storageSettled'), {
    value: function () {
      var hidden = new P(function (resolve) {
        if (visibility.call(d) === 'hidden') return resolve();
        // Listening after the page's own handlers: by then they have begun their saves.
        listen.call(d, 'visibilitychange', function whenHidden() {
          if (visibility.call(d) !== 'hidden') return;
          unlisten.call(d, 'visibilitychange', whenHidden);
          resolve();
        });
      });
      return hidden.then(leaving.settled).then(function () {
        leaving.tell('beforeunload');
        leaving.tell('pagehide');
        return leaving.settled();
      }).then(function () {});
    },
  });
})();
