// The host's half of the host bridge under WebKitGTK, in the bridge's own script world, the only world where the
// host's message handlers are registered: frames and the page's own scripts never reach them.
// The host puts its length bound and its crossing interval (BrowserStartOptions) in place of
// KAVRI_MAX_PAGE_MESSAGE_LENGTH and KAVRI_PAGE_MESSAGE_CROSSING_MS as it adds this script. The budget of the page's messages is the host's to keep; this half only drops what the host refuses.
(function () {
  var handlers = window.webkit.messageHandlers, h = handlers.kavriHost, dropped = handlers.kavriHostDropped;
  var maxLength = KAVRI_MAX_PAGE_MESSAGE_LENGTH, crossingMs = KAVRI_PAGE_MESSAGE_CROSSING_MS;
  var now = Date.now, parse = JSON.parse, stringify = JSON.stringify, later = setTimeout, soon = queueMicrotask;
  // Until when the host refuses the page's messages (0: it does not), and the drops not yet reported, by kind: 0
  // too long, 1 over the budget.
  var refusedUntil = 0, unreported = [0, 0], flushing = false;
  // Drops reach the host as counts, at most once a second: a flood of drops is no flood of notices.
  function report() {
    flushing = false;
    for (var kind = 0; kind < 2; kind++) {
      if (unreported[kind]) dropped.postMessage([kind, unreported[kind]]);
      unreported[kind] = 0;
    }
  }
  function drop(kind) {
    unreported[kind]++;
    if (!flushing) { flushing = true; later(report, 1000); }
  }
  // The host answers each batch with how many milliseconds it refuses the page's messages from now on (0: none);
  // until then they are dropped here, and no longer cross.
  function heed(milliseconds) {
    if (milliseconds > 0) refusedUntil = now() + milliseconds;
  }
  function ignore() {}
  // The messages of one task cross to the host together, as one array, when the task ends: each crossing costs
  // the host far more than reading one more element, so a page posting thousands of short messages at a time
  // cannot keep the host's thread busy with crossings. Each message crosses as its JSON text, after that text's
  // length, which the host reads first, and before its plain text when it is a string (else null): [length, JSON,
  // text, length, JSON, text, ...], in the page's order. Only flat strings cross: WebKit copies a value to the host
  // by recursion, and a deeply nested one (an array 30,000 deep, well within the length bound) ends the page's
  // process.
  // And they cross at most once in crossingMs, whatever the page's pattern: one message a task (a MessageChannel
  // loop) would otherwise cost a crossing each. A message after a quiet spell still crosses as its task ends.
  var outbox = [], lastCrossing = -Infinity;
  function send() {
    var batch = outbox;
    outbox = [];
    lastCrossing = now();
    h.postMessage(batch).then(heed, ignore);
  }
  function sendSoon() {
    var wait = lastCrossing + crossingMs - now();
    if (wait > 0) later(send, wait); else soon(send);
  }
  document.addEventListener('kavri-host-message', function (e) {
    var t = e.detail;
    if (typeof t !== 'string') return;
    // Measured before it is parsed or sent: an oversized message never crosses to the host.
    if (t.length > maxLength) { drop(0); return; }
    if (refusedUntil) {
      if (now() < refusedUntil) { drop(1); return; }
      refusedUntil = 0;
    }
    // Read again and written out anew: the host reads this world's JSON, not the text a page's own event made.
    var v, j;
    try { v = parse(t); j = stringify(v); } catch (x) { return; }
    if (outbox.push(t.length, j, typeof v === 'string' ? v : null) === 3) sendSoon();
  }, true);
})();
