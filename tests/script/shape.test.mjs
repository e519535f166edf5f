// Which shape the script reports for a document as it loads: the largest canvas by pixel area, the 1.2 band, and a
// game engine's design resolution taking precedence.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, html, canvas, engine, LANDSCAPE, PORTRAIT, PAGES_AT_ONCE } from './harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

// A canvas larger than any below, so that adding it shows the script is still watching after it stayed silent.
const addWideCanvas = `document.body.insertAdjacentHTML('beforeend', '<canvas width="4000" height="1000"></canvas>')`;
const designToPortrait = `window.__design = { width: 720, height: 1280 }`;

const cases = [
  // The band: more than 1.2 times wider (or taller) is a shape; anything up to 1.2 is left alone.
  { name: '1000 x 833 is landscape', body: canvas(1000, 833), expect: [LANDSCAPE] },
  { name: '1000 x 834 sends nothing', body: canvas(1000, 834), expect: [], probe: addWideCanvas },
  { name: '1201 x 1000 is landscape', body: canvas(1201, 1000), expect: [LANDSCAPE] },
  { name: '1200 x 1000 (exactly 1.2) sends nothing', body: canvas(1200, 1000), expect: [], probe: addWideCanvas },
  { name: 'a square sends nothing', body: canvas(1000, 1000), expect: [], probe: addWideCanvas },
  { name: '833 x 1000 is portrait', body: canvas(833, 1000), expect: [PORTRAIT] },
  { name: '834 x 1000 sends nothing', body: canvas(834, 1000), expect: [], probe: addWideCanvas },
  { name: 'no canvas and no engine sends nothing', body: '<div>loading</div>', expect: [], probe: addWideCanvas },

  // Pixel size, not displayed size: every wrong reading (largest on screen, displayed shape, first or last in the
  // document) gives the other answer here.
  {
    name: 'largest by pixel area wins over larger on screen (winner last)',
    body: canvas(400, 1000, 'width:100px;height:1000px') + canvas(1000, 500, 'width:90px;height:900px'),
    expect: [LANDSCAPE],
  },
  {
    name: 'largest by pixel area wins over larger on screen (winner first)',
    body: canvas(500, 1000, 'width:900px;height:90px') + canvas(1000, 400, 'width:1000px;height:100px'),
    expect: [PORTRAIT],
  },
  {
    name: 'a canvas without size attributes counts as its 300 x 150 pixels',
    body: canvas(undefined, undefined, 'width:100px;height:400px'),
    expect: [LANDSCAPE],
  },
  {
    name: 'canvases nested anywhere in the document count',
    body: `<div><section><div>${canvas(200, 100)}</div></section></div>` + canvas(720, 1280),
    expect: [PORTRAIT],
  },
  { name: 'equal areas keep document order (tall first)', body: canvas(200, 400) + canvas(400, 200), expect: [PORTRAIT] },
  { name: 'equal areas keep document order (wide first)', body: canvas(400, 200) + canvas(200, 400), expect: [LANDSCAPE] },

  // Zero-sized canvases are skipped; read naively they would look infinitely wide or tall.
  { name: 'a 0 x 500 canvas alone sends nothing', body: canvas(0, 500), expect: [], probe: addWideCanvas },
  { name: 'a 500 x 0 canvas alone sends nothing', body: canvas(500, 0), expect: [], probe: addWideCanvas },
  { name: 'a zero-sized canvas beside a real one', body: canvas(0, 5000) + canvas(300, 1000), expect: [PORTRAIT] },

  // The engine's design resolution, when both sides are non-zero, is the game's shape whatever the canvases say.
  { name: 'design 720 x 1280 wins over a wide canvas', head: engine(720, 1280), body: canvas(1280, 720), expect: [PORTRAIT] },
  { name: 'design 1280 x 720 wins over a tall canvas', head: engine(1280, 720), body: canvas(720, 1280), expect: [LANDSCAPE] },
  {
    name: 'a square design wins over a wide canvas and sends nothing',
    head: engine(1000, 1000),
    body: canvas(4000, 1000),
    expect: [],
    probe: designToPortrait,
    probeExpect: PORTRAIT,
  },
  { name: 'design width 0 falls back to the canvas', head: engine(0, 1280), body: canvas(1280, 720), expect: [LANDSCAPE] },
  { name: 'design height 0 falls back to the canvas', head: engine(720, 0), body: canvas(720, 1280), expect: [PORTRAIT] },
  {
    name: 'an engine object without a view falls back to the canvas',
    head: '<script>window.cc = { sys: {} };</script>',
    body: canvas(720, 1280),
    expect: [PORTRAIT],
  },
  {
    name: 'an engine view without the design call falls back to the canvas',
    head: '<script>window.cc = { view: {} };</script>',
    body: canvas(1280, 720),
    expect: [LANDSCAPE],
  },
];

describe('shape of a loading document', { concurrency: PAGES_AT_ONCE }, () => {
  for (const c of cases) {
    test(c.name, async () => {
      const view = await harness.open(harness.addPage(html({ head: c.head, body: c.body }), 'shape'));
      try {
        if (c.expect.length) await view.waitForCount(c.expect.length);
        await view.quiet();
        assert.deepEqual(await view.posted(), c.expect);
        if (c.probe) {
          // Silence only counts if the script is alive: a change it must report still gets through.
          await view.page.evaluate(c.probe);
          await view.waitForCount(1);
          assert.deepEqual(await view.posted(), [c.probeExpect ?? LANDSCAPE]);
        }
        assert.deepEqual(view.errors, []);
      } finally {
        await view.close();
      }
    });
  }
});
