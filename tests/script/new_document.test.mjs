// Every new document (navigation, reload as after "retry") starts with nothing sent, so its first shape is sent again;
// a same-document navigation keeps what was sent.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, html, canvas, LANDSCAPE, PORTRAIT } from './harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

test('the first shape of each new document is sent again', async () => {
  const first = harness.addPage(html({ body: canvas(1280, 720) }), 'first');
  const second = harness.addPage(html({ body: canvas(1280, 720) }), 'second');
  const tall = harness.addPage(html({ body: canvas(720, 1280) }), 'tall');
  const view = await harness.open(first);
  const { page } = view;
  try {
    await view.waitForCount(1);
    assert.deepEqual(await view.posted(), [LANDSCAPE]);
    await page.evaluate(() => { window.__sameDocument = true; });

    // A hash change is the same document: nothing new, the record of what was sent stays.
    await page.evaluate(() => { location.hash = '#menu'; });
    await view.quiet();
    assert.deepEqual(await view.posted(), [LANDSCAPE]);
    assert.equal(await page.evaluate(() => window.__sameDocument), true);

    // The same shape in another document is sent once more.
    await page.goto(harness.baseUrl + second);
    assert.equal(await page.evaluate(() => window.__sameDocument), undefined);
    await view.waitForCount(1);
    await view.quiet();
    assert.deepEqual(await view.posted(), [LANDSCAPE]);

    // Reloading, as the failure page's retry does, is a new document too.
    await page.reload();
    await view.waitForCount(1);
    assert.deepEqual(await view.posted(), [LANDSCAPE]);

    // A link the page follows itself.
    await Promise.all([page.waitForURL('**' + tall), page.evaluate((href) => { location.href = href; }, tall)]);
    await view.waitForCount(1);
    await view.quiet();
    assert.deepEqual(await view.posted(), [PORTRAIT]);
    assert.deepEqual(view.errors, []);
  } finally {
    await view.close();
  }
});
