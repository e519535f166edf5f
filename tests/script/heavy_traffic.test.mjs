// A page that rewrites much of its document in every animation frame (a DOM game, a long list): the script lets its
// child observer go while the traffic lasts, so the browser keeps no record of every change for it, and still reports
// every change of shape within a frame or two; once the traffic ends it reports child changes at once again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, html, canvas, engine, LANDSCAPE, PORTRAIT, ARRIVE_MS, PAGES_AT_ONCE } from './harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

// 1,000 rows whose text (a change of children) and class change in every frame while the traffic runs.
const trafficPage = (head = '') => html({
  head,
  body: `<div id="stage">${canvas(500, 500).replace('<canvas ', '<canvas id="game" ')}</div><div id="rows"></div>
  <script>
    var rows = document.getElementById('rows');
    for (var i = 0; i < 1000; i++) rows.appendChild(document.createElement('div')).textContent = 'row ' + i;
    var running = false, tick = 0;
    window.__trafficFrames = 0;
    function frame() {
      if (!running) return;
      tick++;
      window.__trafficFrames++;
      for (var i = 0; i < rows.children.length; i++) {
        rows.children[i].textContent = 'row ' + i + ' ' + tick;
        rows.children[i].className = tick % 2 ? 'a' : 'b';
      }
      requestAnimationFrame(frame);
    }
    window.startTraffic = function () { running = true; requestAnimationFrame(frame); };
    window.stopTraffic = function () { running = false; };
  </script>`,
});

// Counts the change records the browser hands to the host script's observers (those created before the page's own
// scripts run, so none of the page's).
const recordCounter = `
  window.__records = 0;
  var Original = window.MutationObserver;
  window.MutationObserver = function (callback) {
    return new Original(function (records, observer) {
      window.__records += records.length;
      return callback(records, observer);
    });
  };
  window.MutationObserver.prototype = Original.prototype;
`;

function afterMutation(view, change) {
  return view.page.evaluate(async (code) => {
    (0, eval)(code);
    await Promise.resolve();
    return window.__posted.slice();
  }, change);
}

async function startTraffic(view, frames = 10) {
  await view.page.evaluate(() => { window.__posted.length = 0; window.startTraffic(); });
  await view.page.waitForFunction((n) => window.__trafficFrames >= n, frames, { timeout: ARRIVE_MS, polling: 20 });
}

describe('heavy document traffic', { concurrency: PAGES_AT_ONCE }, () => {
  test('the browser keeps records for the script only now and then while the traffic lasts', async () => {
    const view = await harness.open(harness.addPage(trafficPage(), 'records'), { environment: recordCounter });
    try {
      await view.quiet();
      await startTraffic(view, 5);
      const before = await view.page.evaluate(() => [window.__records, window.__trafficFrames]);
      await view.page.waitForFunction((n) => window.__trafficFrames >= n, before[1] + 120, { timeout: ARRIVE_MS * 2 });
      const [records, frames] = await view.page.evaluate(() => [window.__records, window.__trafficFrames]);
      const made = (frames - before[1]) * 1000;
      // Watching every frame hands over at least one record per row and frame; one frame in thirty, a thirtieth.
      assert.ok(records - before[0] < made / 10, `${records - before[0]} records of ${made} changes`);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  const cases = [
    {
      name: 'a canvas added during the traffic is reported within a few frames',
      change: `var c = document.createElement('canvas'); c.width = 720; c.height = 1280;
               document.getElementById('stage').appendChild(c);`,
      expect: [PORTRAIT],
    },
    {
      name: 'the game canvas replaced during the traffic is reported within a few frames',
      change: `var c = document.createElement('canvas'); c.width = 1280; c.height = 720;
               document.getElementById('game').replaceWith(c);`,
      expect: [LANDSCAPE],
    },
    {
      name: 'a design size changed during the traffic is reported within a few frames',
      head: engine(1000, 1000),
      change: `window.__design = { width: 1280, height: 720 };`,
      expect: [LANDSCAPE],
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const view = await harness.open(harness.addPage(trafficPage(c.head), 'busy'));
      try {
        await view.quiet();
        await startTraffic(view);
        await view.page.evaluate(c.change);
        // The script's own timer is 1200 ms away at most; a look per frame answers within a few frames.
        const frames = await view.page.evaluate(() => window.__trafficFrames);
        await view.waitForCount(c.expect.length);
        const taken = (await view.page.evaluate(() => window.__trafficFrames)) - frames;
        assert.deepEqual(await view.posted(), c.expect);
        assert.ok(taken <= 20, `reported after ${taken} frames`);
        assert.deepEqual(view.errors, []);
      } finally {
        await view.close();
      }
    });
  }

  test('a canvas resized during the traffic is reported at once', async () => {
    const view = await harness.open(harness.addPage(trafficPage(), 'resize'));
    try {
      await view.quiet();
      await startTraffic(view);
      assert.deepEqual(await afterMutation(view, `document.getElementById('game').width = 1000`), [LANDSCAPE]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test('once the traffic ends a canvas added is reported at once again', async () => {
    const view = await harness.open(harness.addPage(trafficPage(), 'after'));
    try {
      await view.quiet();
      await startTraffic(view, 40);
      await view.page.evaluate(() => window.stopTraffic());
      await view.quiet();
      const posted = await afterMutation(view, `
        var c = document.createElement('canvas'); c.width = 720; c.height = 1280;
        document.getElementById('stage').appendChild(c);`);
      assert.deepEqual(posted, [PORTRAIT]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
});
