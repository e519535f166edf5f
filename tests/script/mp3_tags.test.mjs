// browser/mp3_gapless_webkitgtk.js on the bytes it is given: it runs here in a context of its own whose
// decodeAudioData is a stand-in that keeps what reached it (the e2e test tests/e2e/test_sound.py hears the real one).
// Each case is an MP3's first frame built byte by byte, or data that is no such frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = fs.readFileSync(path.resolve(here, '../../browser/mp3_gapless_webkitgtk.js'), 'utf8');

// A fresh context with the script in it; `decode` is what reached the engine's decodeAudioData.
function load() {
  const context = vm.createContext({});
  vm.runInContext(`
    var window = globalThis, reached = [];
    function BaseAudioContext() {}
    BaseAudioContext.prototype.decodeAudioData = function (data, ok, fail) {
      reached.push({self: this, data: data, ok: ok, fail: fail});
      if (Object.prototype.toString.call(data) !== '[object ArrayBuffer]') throw new TypeError('not an ArrayBuffer');
      return 'decoded';
    };`, context);
  vm.runInContext(source, context);
  return context;
}

const ascii = (text) => Array.from(text, (c) => c.charCodeAt(0));

// header: the frame's 4 bytes; sideInfo: its length; id3: bytes of a tag in front; flags: the Xing flags.
function mp3({ header = [0xff, 0xfb, 0x40, 0xc4], sideInfo = 17, crc = false, id3 = [], marker = 'Info',
               flags = 0x0f, name = 'Lavc59.37' } = {}) {
  const fields = (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
  const frame = [...header, ...(crc ? [0, 0] : []), ...new Array(sideInfo).fill(0), ...ascii(marker),
                 0, 0, 0, flags, ...new Array(fields).fill(7), ...ascii(name), ...new Array(300).fill(1)];
  return new Uint8Array([...id3, ...frame]).buffer;
}
// An ID3v2 tag of `size` bytes after its 10-byte header (syncsafe), with a footer when `footer`.
function id3(size, footer = false) {
  const bytes = [...ascii('ID3'), 4, 0, footer ? 0x10 : 0, (size >> 21) & 0x7f, (size >> 14) & 0x7f,
                 (size >> 7) & 0x7f, size & 0x7f, ...new Array(size).fill(0x20)];
  return footer ? [...bytes, ...new Array(10).fill(0x33)] : bytes;
}
const text = (buffer) => String.fromCharCode(...new Uint8Array(buffer));

const cases = [
  // [what, the file, whether its tag is made LAME's]
  ['FFmpeg, MPEG-1 mono', mp3(), true],
  ['FFmpeg\'s format library', mp3({ name: 'Lavf58.76' }), true],
  ['MPEG-1 stereo', mp3({ header: [0xff, 0xfb, 0x90, 0x64], sideInfo: 32 }), true],
  ['MPEG-2 mono', mp3({ header: [0xff, 0xf3, 0x40, 0xc4], sideInfo: 9 }), true],
  ['MPEG-2 stereo', mp3({ header: [0xff, 0xf3, 0x40, 0x44], sideInfo: 17 }), true],
  ['with a CRC', mp3({ header: [0xff, 0xfa, 0x40, 0xc4], crc: true }), true],
  ['Xing (variable bit rate)', mp3({ marker: 'Xing' }), true],
  ['no TOC in the Xing header', mp3({ flags: 0x0b }), true],
  ['behind an ID3v2 tag', mp3({ id3: id3(25) }), true],
  ['behind an ID3v2 tag with a footer', mp3({ id3: id3(25, true) }), true],
  ['behind an ID3v2 tag of 8 KiB (cover art)', mp3({ id3: id3(8192) }), true],
  ['LAME\'s own tag', mp3({ name: 'LAME3.100' }), false],
  ['another encoder', mp3({ name: 'GOGO1.23x' }), false],
  ['layer II', mp3({ header: [0xff, 0xfd, 0x40, 0xc4] }), false],
  ['no Xing header', mp3({ marker: 'XXXX' }), false],
  ['a WAV file', new Uint8Array([...ascii('RIFF'), 0, 0, 0, 0, ...ascii('WAVEfmt '), ...new Array(400).fill(0)]).buffer, false],
  ['cut before the tag', mp3().slice(0, 60), false],
  ['empty', new ArrayBuffer(0), false],
];

for (const [what, data, relabelled] of cases) {
  test(`${what}: ${relabelled ? 'named LAME' : 'left as it is'}`, () => {
    const context = load();
    const before = text(data);
    const self = new context.BaseAudioContext();
    const ok = () => {}, fail = () => {};
    assert.equal(self.decodeAudioData(data, ok, fail), 'decoded');
    const { reached } = context;
    assert.equal(reached.length, 1);
    assert.equal(reached[0].self, self, 'called on the same context');
    assert.equal(reached[0].ok, ok);
    assert.equal(reached[0].fail, fail);
    assert.equal(text(data), before, "the page's own buffer stays as the page gave it");
    if (!relabelled) {
      assert.equal(reached[0].data, data, 'the same buffer');
      return;
    }
    const decoded = text(reached[0].data);
    const at = before.search(/Lav[cf]/);
    assert.equal(decoded.slice(at, at + 9), 'LAME3.100');
    assert.equal(decoded.slice(0, at) + decoded.slice(at + 9), before.slice(0, at) + before.slice(at + 9),
                 'nothing but the name changes');
  });
}

test('what is not an ArrayBuffer reaches the engine as it is, and the engine answers it', () => {
  const context = load();
  for (const data of [null, undefined, 'text', new Uint8Array(mp3())]) {
    assert.throws(() => new context.BaseAudioContext().decodeAudioData(data), { name: 'TypeError' });
  }
  assert.equal(context.reached.length, 4);
});

test('decodeAudioData looks like the engine\'s own method: its name, one parameter, no constructor', () => {
  const context = load();
  const wrapped = context.BaseAudioContext.prototype.decodeAudioData;
  assert.equal(wrapped.name, 'decodeAudioData');
  assert.equal(wrapped.length, 1);
  assert.equal(Object.prototype.hasOwnProperty.call(wrapped, 'prototype'), false);
  assert.throws(() => new wrapped(mp3()), { name: 'TypeError' });
});

test('a detached buffer reaches the engine as it is', () => {
  const context = load();
  const data = mp3();
  structuredClone(data, { transfer: [data] });
  assert.equal(new context.BaseAudioContext().decodeAudioData(data), 'decoded');
  assert.equal(context.reached[0].data.byteLength, 0);
});
