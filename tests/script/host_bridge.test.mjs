// The two halves of the Linux host bridge (browser/page_bridge_page_webkitgtk.js, page_bridge_host_webkitgtk.js) as
// the host adds them, with a stand-in for the host's two handlers that records what crosses and answers each batch
// as the host does: with how many milliseconds the core refuses the page's messages from now on. Chromium has no
// script worlds: both halves run in the page's, which changes nothing of what they send.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { findChromium, ARRIVE_MS } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const browserDir = path.resolve(here, '../../browser');
const MAX_MESSAGE = 64 * 1024;  // browser/page_bridge.h, kMaxPageMessageLength
const CROSSING_MS = 16;  // browser/page_bridge.h, kPageMessageCrossingMs
const pageHalf = fs.readFileSync(path.join(browserDir, 'page_bridge_page_webkitgtk.js'), 'utf8');
const hostHalf = fs.readFileSync(path.join(browserDir, 'page_bridge_host_webkitgtk.js'), 'utf8')
  .replaceAll('KAVRI_MAX_PAGE_MESSAGE_LENGTH', String(MAX_MESSAGE))
  .replaceAll('KAVRI_PAGE_MESSAGE_CROSSING_MS', String(CROSSING_MS));
// window.__answer: what the host answers the next batches.
const hostStandIn = `
  window.__batches = []; window.__drops = []; window.__answer = 0;
  window.webkit = { messageHandlers: {
    kavriHost: { postMessage: function (batch) { window.__batches.push(batch); return Promise.resolve(window.__answer); } },
    kavriHostDropped: { postMessage: function (drop) { window.__drops.push(drop); } } } };
`;

let browser;
before(async () => { browser = await chromium.launch({ executablePath: findChromium(), headless: true, timeout: 30000 }); });
after(async () => { await browser?.close(); });

async function open() {
  const context = await browser.newContext();
  await context.addInitScript({ content: hostStandIn + hostHalf + pageHalf });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto('data:text/html,<!doctype html><title>game</title>');
  return { page, errors, close: () => context.close() };
}

// The page posts `messages` in one task, then lets a task pass: the batch has crossed and its answer is heard.
const postInOneTask = (page, messages, answer = 0) => page.evaluate(async ([list, ms]) => {
  window.__answer = ms;
  for (const message of list) chrome.webview.postMessage(message);
  await new Promise((resolve) => setTimeout(resolve, 0));
  return window.__batches.length;
}, [messages, answer]);

const dropsReported = (page) =>
  page.waitForFunction(() => window.__drops.length > 0, null, { timeout: ARRIVE_MS, polling: 50 })
    .then(() => page.evaluate(() => window.__drops));

describe('the host bridge', () => {
  test("one task's messages cross as one batch, each as its JSON text's length, the text and a string's own text, in the page's order", async () => {
    const { page, errors, close } = await open();
    await postInOneTask(page, ['a', { type: 'x' }, '', 5]);
    assert.deepEqual(await page.evaluate(() => window.__batches),
      [[3, '"a"', 'a', 12, '{"type":"x"}', null, 2, '""', '', 1, '5', null]]);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a deeply nested message crosses as flat text: nothing the host is handed nests', async () => {
    const { page, errors, close } = await open();
    const depth = (MAX_MESSAGE - 100) >> 1;
    await page.evaluate(async (levels) => {
      let deep = [];
      for (let i = 1; i < levels; i++) deep = [deep];
      chrome.webview.postMessage({ type: 'game-orientation', pad: deep });
      await new Promise((resolve) => setTimeout(resolve, 0));
    }, depth);
    const batches = await page.evaluate(() => window.__batches.map((b) => b.map((v) => (v === null ? 'null' : typeof v))));
    assert.deepEqual(batches, [['number', 'string', 'null']]);
    const text = await page.evaluate(() => window.__batches[0][1]);
    assert.ok(text.startsWith('{"type":"game-orientation","pad":[[[') && text.length > 2 * (depth - 1));
    assert.deepEqual(errors, []);
    await close();
  });

  test('one message a task crosses at most once in the crossing interval, every message in the page\'s order', async () => {
    const { page, errors, close } = await open();
    const { posted, elapsed } = await page.evaluate(async () => {
      const channel = new MessageChannel();
      const began = performance.now();
      let posted = 0;
      await new Promise((resolve) => {
        channel.port1.onmessage = () => {
          if (performance.now() - began > 300) { resolve(); return; }
          chrome.webview.postMessage(posted++);
          channel.port2.postMessage(0);
        };
        channel.port2.postMessage(0);
      });
      await new Promise((resolve) => setTimeout(resolve, 50));
      return { posted, elapsed: performance.now() - began };
    });
    const batches = await page.evaluate(() => window.__batches);
    const received = batches.flatMap((batch) => batch.filter((_, i) => i % 3 === 1).map(Number));
    assert.ok(posted > 100, `the page posted ${posted} messages, one a task`);
    assert.deepEqual(received, [...Array(posted).keys()]);
    assert.ok(batches.length <= Math.ceil(elapsed / CROSSING_MS) + 1,
      `${batches.length} crossings in ${elapsed.toFixed(0)} ms for ${posted} messages`);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a message past the length bound never crosses and is reported as a count', async () => {
    const { page, close } = await open();
    await postInOneTask(page, ['x'.repeat(MAX_MESSAGE - 2), 'x'.repeat(MAX_MESSAGE - 1), 'y'.repeat(MAX_MESSAGE)]);
    const batches = await page.evaluate(() => window.__batches.map((b) => b.filter((_, i) => i % 3 === 0)));
    assert.deepEqual(batches, [[MAX_MESSAGE]]);
    assert.deepEqual(await dropsReported(page), [[0, 2]]);
    await close();
  });

  test("once the host refuses, the page's messages are dropped here and counted, whatever the page posts", async () => {
    const { page, errors, close } = await open();
    assert.equal(await postInOneTask(page, ['a'], 60000), 1);
    for (let task = 0; task < 3; task++) assert.equal(await postInOneTask(page, ['b', { type: 'c' }, '']), 1);
    assert.deepEqual(await dropsReported(page), [[1, 9]]);
    assert.deepEqual(errors, []);
    await close();
  });

  test('when the refusal has run out the messages cross again', async () => {
    const { page, close } = await open();
    await postInOneTask(page, ['a'], 1);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    await postInOneTask(page, ['b']);
    assert.deepEqual(await page.evaluate(() => window.__batches), [[3, '"a"', 'a'], [3, '"b"', 'b']]);
    await close();
  });
});
