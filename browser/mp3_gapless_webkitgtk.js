// Quirk (GStreamer): GStreamer takes an MP3's encoder delay and padding from the LAME tag in its first frame, but only
// from a tag that names LAME; FFmpeg, and the many tools built on it, write the same tag under their own name ("Lavc",
// "Lavf"). Decoded, such a file keeps about 1,100 samples of silence in front and the encoder's padding behind: a gap
// at every loop point of a Web Audio loop. decodeAudioData is then given a copy of the bytes whose tag's name is LAME's
// (its numbers are the same in both); the page's own buffer stays as the page gave it, and data that is not such an
// MP3 reaches the engine as it is. The tag is found behind an ID3 tag of any size. Every global it uses is taken
// before the page's scripts run.
(function () {
  var proto = window.BaseAudioContext && BaseAudioContext.prototype;
  if (!proto || typeof proto.decodeAudioData !== 'function') return;
  var decode = proto.decodeAudioData, apply = Function.prototype.call.bind(Function.prototype.apply);
  var Bytes = Uint8Array, byteLength = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(
      ArrayBuffer.prototype, 'byteLength').get);
  var copyOf = Function.prototype.call.bind(ArrayBuffer.prototype.slice);
  var LAME = [0x4c, 0x41, 0x4d, 0x45, 0x33, 0x2e, 0x31, 0x30, 0x30];  // "LAME3.100"

  function text(bytes, at, length) {
    var s = '';
    for (var i = 0; i < length; i += 1) s += String.fromCharCode(bytes[at + i]);
    return s;
  }

  // Where the encoder's name in the first frame's tag starts, or -1.
  function tagName(bytes) {
    var at = 0;
    if (text(bytes, 0, 3) === 'ID3' && bytes.length > 10) {
      at = 10 + ((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 | (bytes[9] & 0x7f));
      if (bytes[5] & 0x10) at += 10;  // footer
    }
    if (at + 4 > bytes.length || bytes[at] !== 0xff || (bytes[at + 1] & 0xe6) !== 0xe2) return -1;  // layer III
    var mpeg1 = (bytes[at + 1] & 0x18) === 0x18, mono = (bytes[at + 3] & 0xc0) === 0xc0;
    var xing = at + 4 + (bytes[at + 1] & 1 ? 0 : 2) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    var marker = text(bytes, xing, 4);
    if (xing + 8 > bytes.length || (marker !== 'Xing' && marker !== 'Info')) return -1;
    var flags = bytes[xing + 7];
    var name = xing + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    return name + 36 <= bytes.length ? name : -1;
  }

  // The copy of `data` the engine is to decode, or `data` itself where nothing is to change.
  function relabelled(data) {
    try {
      if (byteLength(data) === 0) return data;  // throws for anything but an ArrayBuffer
      var bytes = new Bytes(data);  // a view: nothing is copied to look
      var name = tagName(bytes);
      var written = name >= 0 ? text(bytes, name, 4) : '';
      if (written !== 'Lavc' && written !== 'Lavf') return data;
      var copy = copyOf(data, 0);
      var copied = new Bytes(copy);
      for (var i = 0; i < LAME.length; i += 1) copied[name + i] = LAME[i];
      return copy;
    } catch (e) {
      return data;  // not an ArrayBuffer, or a detached one: the engine answers it as it would have
    }
  }

  // A method, as the engine's own: named decodeAudioData, of one parameter, no constructor.
  proto.decodeAudioData = {
    decodeAudioData(data) {
      var args = [relabelled(data)];
      for (var i = 1; i < arguments.length; i += 1) args[i] = arguments[i];
      return apply(decode, this, args);
    },
  }.decodeAudioData;
})();
