// A game that changes its shape after loading is reported: through the document observer, the periodic check or a
// window resize.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, html, canvas, engine, LANDSCAPE, PORTRAIT, PAGES_AT_ONCE } from './harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

// Reads what was posted once the mutation observer has had its turn (it runs before the next microtask).
function afterMutation(view, change) {
  return view.page.evaluate(async (code) => {
    (0, eval)(code);
    await Promise.resolve();
    return window.__posted.slice();
  }, change);
}

describe('changes after load', { concurrency: PAGES_AT_ONCE }, () => {
  test('a square canvas later resized to landscape is reported by the observer', async () => {
    const view = await harness.open(harness.addPage(html({ body: '<canvas id="game" width="500" height="500"></canvas>' }), 'resize'));
    try {
      await view.quiet();
      assert.deepEqual(await view.posted(), []);
      assert.deepEqual(await afterMutation(view, `document.getElementById('game').width = 1000`), [LANDSCAPE]);
      assert.deepEqual(await afterMutation(view, `document.getElementById('game').height = 2000`), [LANDSCAPE, PORTRAIT]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test('a canvas the game creates later is reported by the observer', async () => {
    const view = await harness.open(harness.addPage(html({ body: '<div id="stage"></div>' }), 'create'));
    try {
      await view.quiet();
      assert.deepEqual(await view.posted(), []);
      const posted = await afterMutation(view, `
        var c = document.createElement('canvas');
        c.width = 720;
        c.height = 1280;
        document.getElementById('stage').appendChild(c);`);
      assert.deepEqual(posted, [PORTRAIT]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test('a canvas written by a script of the page itself, before load ends, is reported', async () => {
    const body = `<script>
      var c = document.createElement('canvas'); c.width = 1280; c.height = 720; document.body.appendChild(c);
    </script>`;
    const view = await harness.open(harness.addPage(html({ body }), 'inline'));
    try {
      await view.waitForCount(1);
      await view.quiet();
      assert.deepEqual(await view.posted(), [LANDSCAPE]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test('a design resolution that changes without touching the document is reported by the periodic check', async () => {
    const view = await harness.open(harness.addPage(html({ head: engine(1000, 1000), body: canvas(1000, 1000) }), 'timer'));
    try {
      await view.quiet();
      assert.deepEqual(await view.posted(), []);
      // No element changes, so the observer has nothing to report...
      assert.deepEqual(await afterMutation(view, `window.__design = { width: 1280, height: 720 }`), []);
      // ...and the next periodic check, at most one period away, does.
      await view.waitForCount(1, 1200 + 4000);
      assert.deepEqual(await view.posted(), [LANDSCAPE]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test('a window resize makes the script look again', async () => {
    // The periodic check is taken away from this page, so that only the resize can lead to a report.
    const environment = 'window.setInterval = function () { return 0; };';
    const view = await harness.open(harness.addPage(html({ head: engine(1000, 1000), body: canvas(1000, 1000) }), 'winresize'),
      { environment });
    try {
      await view.quiet();
      await view.page.evaluate(() => { window.__design = { width: 720, height: 1280 }; });
      await view.quiet();
      assert.deepEqual(await view.posted(), []);
      await view.page.setViewportSize({ width: 600, height: 800 });
      await view.waitForCount(1, 5000);
      assert.deepEqual(await view.posted(), [PORTRAIT]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
});
