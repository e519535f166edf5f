// A browser tells the page each change of its visibility once. Quirk (WebKitGTK): at every close the client hides
// the page and then lets it unload, and WebKit dispatches visibilitychange to the page, hidden already, once more
// while it unloads it (10 of 10 closes): a game that counts the event or toggles on it takes the repeat for a change.
// A visibilitychange of the engine's that leaves the state as the last one told it goes no further than this
// listener, the first of all (added before the page's own scripts run, on the window, in the capture phase). Events
// a page dispatches itself are left alone. Every global it uses is taken before the page's scripts run.
(function () {
  var d = document, listen = EventTarget.prototype.addEventListener, stop = Event.prototype.stopImmediatePropagation;
  var visibility = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState').get;
  var told = visibility.call(d);
  listen.call(window, 'visibilitychange', function (event) {
    // isTrusted is each event's own property, which no page can redefine.
    if (!event.isTrusted) return;
    var now = visibility.call(d);
    if (now === told) { stop.call(event); return; }
    told = now;
  }, true);
})();
