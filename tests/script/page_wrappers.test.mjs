// A page that wraps the globals the script calls (a frame meter counting requestAnimationFrame, a frame limiter, a
// timer wrapper) sees only its own calls: the script took the originals as the document started. The script still
// reports the page's shape beside the wrappers.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, html, canvas, LANDSCAPE, PAGES_AT_ONCE } from './harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

const FRAMES = 40;

// The page's frame meter: its own loop asks for one frame per frame and changes `rowsPerFrame` rows of its document
// in each (a change of children: the script's observer sees it). `__perFrame` holds how many times
// requestAnimationFrame was called between one frame of the loop and the next.
const meterPage = (rowsPerFrame) => html({
  body: `${canvas(800, 400)}<div id="rows"></div>
  <script>
    var native = window.requestAnimationFrame;
    var calls = 0;
    window.requestAnimationFrame = function (callback) { calls++; return native.call(window, callback); };
    window.__timerCalls = 0;
    var nativeTimeout = window.__nativeTimeout = window.setTimeout;
    window.setTimeout = function () { window.__timerCalls++; return nativeTimeout.apply(window, arguments); };
    var rows = document.getElementById('rows');
    for (var i = 0; i < ${rowsPerFrame}; i++) rows.appendChild(document.createElement('div'));
    window.__perFrame = [];
    var finished;
    window.__done = new Promise(function (resolve) { finished = resolve; });
    var tick = 0;
    function frame() {
      if (tick > 0) window.__perFrame.push(calls);
      calls = 0;
      if (++tick > ${FRAMES}) { finished(window.__perFrame); return; }
      for (var i = 0; i < rows.children.length; i++) rows.children[i].textContent = 'row ' + i + ' ' + tick;
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
  </script>`,
});

describe('a page that wraps the globals', { concurrency: PAGES_AT_ONCE }, () => {
  for (const rows of [1, 1000]) {
    test(`requestAnimationFrame is called once per frame, by the page, with ${rows} rows changed per frame`, async () => {
      const view = await harness.open(harness.addPage(meterPage(rows), 'meter'));
      try {
        const perFrame = await view.page.evaluate(() => window.__done);
        assert.equal(perFrame.length, FRAMES);
        assert.deepEqual(perFrame, new Array(FRAMES).fill(1));
        assert.deepEqual(await view.posted(), [LANDSCAPE]);
        assert.deepEqual(view.errors, []);
      } finally {
        await view.close();
      }
    });
  }

  test('a resize reaches the script without a call of the page\'s setTimeout', async () => {
    const view = await harness.open(harness.addPage(meterPage(1), 'timer'));
    try {
      await view.page.evaluate(() => window.__done);
      await view.page.setViewportSize({ width: 700, height: 500 });
      // Past the script's look 100 ms after a resize, timed by the original timer so that the wait is not counted.
      await view.page.evaluate(() => new Promise((resolve) => window.__nativeTimeout.call(window, resolve, 600)));
      assert.equal(await view.page.evaluate(() => window.__timerCalls), 0);
      assert.deepEqual(await view.posted(), [LANDSCAPE]);
    } finally {
      await view.close();
    }
  });
});
