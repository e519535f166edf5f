// A looping <audio> or <video> seeks back to its start at each loop point. Quirk (GStreamer): GStreamer's Ogg demuxer,
// fed as WebKit feeds such an element, sometimes never finishes that seek: the element stays "playing" and seeking,
// silent, and sends no ended or error. It happens to a short Vorbis file at its first loop point every time, and to an
// Opus file now and then, whose seek may also finish and leave the element standing at the start. Loop seeks that work
// finish within about 20 ms and play on; one still under way after kStuckMs, or one after which the element has not
// moved on within kMovingMs more, is given up, and the element is loaded again from its address and played from the
// start, which is where the loop was going. Only elements that loop, play and load from an http(s) or data: address are
// touched: a MediaSource or a stream given as srcObject cannot be loaded again. Every global it uses is taken before
// the page's scripts run.
(function () {
  var Media = window.HTMLMediaElement;
  if (!Media) return;
  var proto = Media.prototype, play = proto.play, load = proto.load;
  var call = Function.prototype.call.bind(Function.prototype.call);
  var listen = EventTarget.prototype.addEventListener, later = setTimeout;
  var getter = function (name) { return Object.getOwnPropertyDescriptor(proto, name).get; };
  var loops = getter('loop'), paused = getter('paused'), seeking = getter('seeking');
  var currentTime = getter('currentTime'), currentSrc = getter('currentSrc');
  var srcObject = Object.getOwnPropertyDescriptor(proto, 'srcObject');
  var objectOf = srcObject && srcObject.get;
  var kStuckMs = 60, kMovingMs = 300, kMovedSeconds = 0.1;
  // The elements watched since their first play(), and each element's count of loop seeks: a check belongs to
  // the seek that set it, and a later seek (a loop shorter than the checks) makes it stale.
  var watched = new WeakSet(), heard = new WeakSet(), seeks = new WeakMap();
  var has = WeakSet.prototype.has, add = WeakSet.prototype.add;
  var get = WeakMap.prototype.get, set = WeakMap.prototype.set;
  var test = RegExp.prototype.test, addresses = /^(https?|data):/i;

  function reloadable(element) {
    if (objectOf && call(objectOf, element)) return false;
    var source = call(currentSrc, element);
    return call(test, addresses, source);
  }

  function reload(element) {
    call(load, element);
    var started = call(play, element);
    if (started && typeof started.catch === 'function') started.catch(function () {});
  }

  function stillLooping(element, number) {
    return call(get, seeks, element) === number && call(loops, element) && !call(paused, element) &&
        reloadable(element);
  }

  function onSeeking(event) {
    var element = event.target;
    // The same event, heard in the document and on the element, counts once.
    if (!(element instanceof Media) || call(has, heard, event)) return;
    call(add, heard, event);
    // A loop seek is one back to the start of an element that loops and keeps playing.
    if (!call(loops, element) || call(paused, element) || call(currentTime, element) > 0.5) return;
    var number = (call(get, seeks, element) || 0) + 1;
    call(set, seeks, element, number);
    later(function () {
      if (!stillLooping(element, number)) return;
      if (call(seeking, element)) { reload(element); return; }
      // Quirk (GStreamer): a seek that finished can still leave the element standing at the start.
      var from = call(currentTime, element);
      later(function () {
        if (stillLooping(element, number) && call(currentTime, element) < from + kMovedSeconds) reload(element);
      }, kMovingMs);
    }, kStuckMs);
  }

  // Elements in the document reach this listener; one made with new Audio() and never added is watched from its
  // first play().
  call(listen, document, 'seeking', onSeeking, true);
  proto.play = function () {
    if (this instanceof Media && !call(has, watched, this)) {
      call(add, watched, this);
      call(listen, this, 'seeking', onSeeking, true);
    }
    return call(play, this);
  };
})();
