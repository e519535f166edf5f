// The host's half of the host bridge under WebKitGTK, in the bridge's own script world, the only world where the
// host's message handlers are registered: frames and the page's own scripts never reach them.
// The host puts its bounds (BrowserStartOptions) in place of the KAVRI_ names below as it adds this script.
(function () {
  var handlers = window.webkit.messageHandlers, h = handlers.kavriHost, dropped = handlers.kavriHostDropped;
  var maxLength = KAVRI_MAX_PAGE_MESSAGE_LENGTH, budget = KAVRI_PAGE_MESSAGE_BUDGET;
  var crossing = KAVRI_PAGE_MESSAGE_CROSSING_COST;
  var now = Date.now, parse = JSON.parse, later = setTimeout, soon = queueMicrotask;
  // The budget's window (one second from its first message), and the drops not yet reported, by kind: 0 too
  // long, 1 over the budget.
  var opened = 0, spent = 0, unreported = [0, 0], flushing = false;
  // Drops reach the host as counts, at most once a window: a flood of drops is no flood of notices.
  function report() {
    flushing = false;
    for (var kind = 0; kind < 2; kind++) {
      if (unreported[kind]) dropped.postMessage([kind, unreported[kind]]);
      unreported[kind] = 0;
    }
  }
  // The messages of one task cross to the host together, as one array, when the task ends: each crossing costs
  // the host far more than reading one more element, so a page posting thousands of short messages at a time
  // cannot keep the host's thread busy with crossings. The order is the page's.
  var outbox = [];
  function send() {
    var batch = outbox;
    outbox = [];
    h.postMessage(batch);
  }
  function drop(kind) {
    unreported[kind]++;
    if (!flushing) { flushing = true; later(report, 1000); }
  }
  document.addEventListener('kavri-host-message', function (e) {
    var t = e.detail;
    if (typeof t !== 'string') return;
    // Measured before it is parsed or sent: an oversized message never crosses to the host.
    if (t.length > maxLength) { drop(0); return; }
    var at = now();
    if (at - opened >= 1000) { opened = at; spent = 0; }
    spent += t.length + crossing;
    if (spent > budget) { drop(1); return; }
    var v;
    try { v = parse(t); } catch (x) { return; }
    if (outbox.push(v) === 1) soon(send);
  }, true);
})();
