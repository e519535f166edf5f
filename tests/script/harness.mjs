// Runs browser/orientation_script.js the way the host injects it: into every new document, before the page's own
// scripts, with chrome.webview.postMessage standing in for the host's message channel. The stand-in only records
// what the page posts, so a test reads exactly the messages the host would receive.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// ORIENTATION_SCRIPT points at another copy, e.g. a deliberately broken one to see which tests catch it.
export const scriptPath = process.env.ORIENTATION_SCRIPT || path.resolve(here, '../../browser/orientation_script.js');

// Longer than the script's 100 ms first look plus one 1200 ms tick: after this, anything it would send is sent.
export const QUIET_MS = 1500;
// Upper bound for a message we expect; generous so a loaded machine does not fail a sound script.
export const ARRIVE_MS = 15000;
// How many pages of one file run at once: enough to keep a file short, few enough for a two-core machine.
export const PAGES_AT_ONCE = 6;

export const LANDSCAPE = 'orientation:landscape';
export const PORTRAIT = 'orientation:portrait';

const captureScript = `
  window.__posted = [];
  window.__unhandled = [];
  window.addEventListener('unhandledrejection', function (e) {
    window.__unhandled.push(String(e.reason && e.reason.name || e.reason));
  });
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: function (value) { window.__posted.push(value); } };
`;

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('chromium not found on PATH (scripts/install-deps installs it); or set CHROMIUM');
}

// One browser and one loopback HTTP server per test file. Pages are registered by path before they are opened.
export async function startHarness() {
  const pages = new Map();
  const server = http.createServer((request, response) => {
    const html = pages.get(new URL(request.url, 'http://127.0.0.1').pathname);
    if (html === undefined) {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    response.end(html);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const baseUrl = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true, timeout: 30000 });
  const scriptText = fs.readFileSync(scriptPath, 'utf8');
  let counter = 0;

  return {
    baseUrl,
    // Registers a page and returns its path; names are unique so parallel tests never share one.
    addPage(html, name = 'page') {
      const pagePath = `/${name}-${++counter}.html`;
      pages.set(pagePath, html);
      return pagePath;
    },
    // Opens a fresh context (own storage, own init scripts). `environment` runs before the host's script and may
    // change the page's world (e.g. take away a timer) so that only one of the script's paths can report.
    async open(pagePath, { environment } = {}) {
      const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
      await context.addInitScript({ content: captureScript });
      if (environment) await context.addInitScript({ content: environment });
      await context.addInitScript({ content: scriptText });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      if (pagePath) await page.goto(baseUrl + pagePath);
      return {
        page,
        errors,
        posted: () => page.evaluate(() => window.__posted),
        unhandled: () => page.evaluate(() => window.__unhandled),
        waitForCount: (count, timeout = ARRIVE_MS) =>
          page.waitForFunction((n) => window.__posted.length >= n, count, { timeout, polling: 50 }),
        // Timed by the page's own clock: its timer fires after the script's timers that fall due before it, so
        // a slow machine cannot end the wait before the script had its look.
        quiet: (ms = QUIET_MS) => page.evaluate((delay) => new Promise((resolve) => setTimeout(resolve, delay)), ms),
        close: () => context.close(),
      };
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A plain document; `head` and `body` are inserted as they are.
export function html({ head = '', body = '' } = {}) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>game</title>${head}</head><body>${body}</body></html>`;
}

export function canvas(width, height, style) {
  const attributes = [];
  if (width !== undefined) attributes.push(`width="${width}"`);
  if (height !== undefined) attributes.push(`height="${height}"`);
  if (style) attributes.push(`style="${style}"`);
  return `<canvas ${attributes.join(' ')}></canvas>`;
}

// A stand-in for a game engine's global that offers its design resolution; `window.__design` may be changed later.
export function engine(width, height) {
  return `<script>
    window.__design = { width: ${width}, height: ${height} };
    window.cc = { view: { getDesignResolutionSize: function () { return window.__design; } } };
  </script>`;
}
