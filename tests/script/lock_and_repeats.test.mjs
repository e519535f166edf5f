// The wrapped screen.orientation.lock reports at once and never rejects; one text is never sent twice in a row.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, html, canvas, LANDSCAPE, PORTRAIT, PAGES_AT_ONCE } from './harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

// The game locks from its own first script, as games do; what was posted is read right after the call returns,
// before any timer of the host's script could have run.
function lockingPage(values, body = '') {
  const calls = values.map((value) => `
      (function () {
        var p = screen.orientation.lock(${JSON.stringify(value)});
        window.__afterLock.push(window.__posted.slice());
        window.__isPromise.push(p instanceof Promise);
        window.__outcomes.push(p.then(function (v) { return 'resolved:' + v; },
                                      function (e) { return 'rejected:' + (e && e.name); }));
      })();`).join('');
  return html({
    head: `<script>window.__afterLock = []; window.__isPromise = []; window.__outcomes = [];${calls}</script>`,
    body,
  });
}

async function lockResults(view) {
  return view.page.evaluate(async () => ({
    afterLock: window.__afterLock,
    isPromise: window.__isPromise,
    outcomes: await Promise.all(window.__outcomes),
  }));
}

const lockCases = [
  { value: 'portrait', expect: [PORTRAIT] },
  { value: 'landscape', expect: [LANDSCAPE] },
  { value: 'landscape-primary', expect: [LANDSCAPE] },
  { value: 'landscape-secondary', expect: [LANDSCAPE] },
  { value: 'portrait-primary', expect: [PORTRAIT] },
  { value: 'portrait-secondary', expect: [PORTRAIT] },
  { value: 'natural', expect: [] },
  { value: 'any', expect: [] },
];

describe('screen.orientation.lock', { concurrency: PAGES_AT_ONCE }, () => {
  test('this headless browser refuses the lock itself', async () => {
    // Without this the never-rejects cases below would prove nothing.
    const view = await harness.open(harness.addPage(html(), 'native'));
    try {
      const outcome = await view.page.evaluate(() =>
        Object.getPrototypeOf(screen.orientation).lock.call(screen.orientation, 'portrait')
          .then(() => 'resolved', (e) => 'rejected:' + e.name));
      assert.match(outcome, /^rejected:/);
    } finally {
      await view.close();
    }
  });

  for (const c of lockCases) {
    test(`lock('${c.value}') posts ${JSON.stringify(c.expect)} at once and resolves`, async () => {
      const view = await harness.open(harness.addPage(lockingPage([c.value]), 'lock'));
      try {
        const results = await lockResults(view);
        assert.deepEqual(results.afterLock, [c.expect]);
        assert.deepEqual(results.isPromise, [true]);
        assert.deepEqual(results.outcomes, ['resolved:undefined']);
        await view.quiet();
        assert.deepEqual(await view.posted(), c.expect);
        assert.deepEqual(await view.unhandled(), []);
        assert.deepEqual(view.errors, []);
      } finally {
        await view.close();
      }
    });
  }

  test('repeated locks report only a change of shape', async () => {
    const values = ['portrait', 'portrait-primary', 'landscape', 'landscape-secondary', 'portrait'];
    const view = await harness.open(harness.addPage(lockingPage(values), 'locks'));
    try {
      const results = await lockResults(view);
      assert.deepEqual(results.afterLock, [
        [PORTRAIT],
        [PORTRAIT],
        [PORTRAIT, LANDSCAPE],
        [PORTRAIT, LANDSCAPE],
        [PORTRAIT, LANDSCAPE, PORTRAIT],
      ]);
      assert.deepEqual(results.outcomes, values.map(() => 'resolved:undefined'));
      assert.deepEqual(await view.unhandled(), []);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test('a lock and a canvas of the same shape report it once', async () => {
    const view = await harness.open(harness.addPage(lockingPage(['landscape-primary'], canvas(1280, 720)), 'both'));
    try {
      await view.waitForCount(1);
      await view.quiet();
      assert.deepEqual(await view.posted(), [LANDSCAPE]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
});

describe('no repeats', () => {
  test('each change of shape is sent once; shapes inside the band leave the last one standing', async () => {
    const view = await harness.open(harness.addPage(html({ body: '<canvas id="game" width="1000" height="500"></canvas>' }), 'repeat'));
    try {
      await view.waitForCount(1);
      assert.deepEqual(await view.posted(), [LANDSCAPE]);
      const steps = [
        [1200, 500, [LANDSCAPE]],
        [900, 600, [LANDSCAPE]],
        [500, 1000, [LANDSCAPE, PORTRAIT]],
        [600, 600, [LANDSCAPE, PORTRAIT]],
        [500, 900, [LANDSCAPE, PORTRAIT]],
        [1000, 500, [LANDSCAPE, PORTRAIT, LANDSCAPE]],
        [1000, 501, [LANDSCAPE, PORTRAIT, LANDSCAPE]],
      ];
      for (const [width, height, expect] of steps) {
        // The resize is an attribute change, so the observer has run by the next microtask.
        const posted = await view.page.evaluate(async ([w, h]) => {
          const game = document.getElementById('game');
          game.width = w;
          game.height = h;
          await Promise.resolve();
          return window.__posted.slice();
        }, [width, height]);
        assert.deepEqual(posted, expect, `after resizing the canvas to ${width} x ${height}`);
      }
      // The periodic check keeps finding landscape and stays silent.
      await view.quiet();
      assert.deepEqual(await view.posted(), [LANDSCAPE, PORTRAIT, LANDSCAPE]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
});
