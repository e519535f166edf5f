#!/usr/bin/env node
// What the page script costs a page that changes 1,000 document nodes in every animation frame, in headless
// Chromium: the same page with no page script (none), with the page script as it was before it stopped looking at
// every change of the document (old), with only the current script's observers, idle (floor: what watching for
// canvases costs the browser by itself) and with the current script (new), in alternating runs, each in a browser
// of its own.
//
// Measured per run, over a window that starts after a warm-up:
//   fps       animation frames the page ran per second (the frame rate limit is off, so a busier frame is a slower one)
//   script/f  ms of JavaScript per frame (the browser's own ScriptDuration metric over the window, divided by the
//             frames: the page's code and the page script together; the page's code is the same in every run)
//   task/f    ms of main-thread tasks per frame (TaskDuration: script, style, layout, garbage collection)
//   heap      JS heap in use, MiB: median and largest of samples taken every 200 ms
//   pss       MiB of Pss of the renderer processes at the end of the window (needs /proc)
// Prints every run, then the medians per variant and traffic kind.
//
// Usage: node bench_dom_mutation.mjs [--runs 3] [--seconds 5] [--traffic attributes,text,nodes] [--hidden-rows]
//                                    [--old-rev 9b4e991] [--old FILE]
//   --hidden-rows puts the rows in a display:none box: no style, layout or paint for them, so a frame is mostly
//   the page's code and the page script, and the page script's share shows more plainly.
//   The current script is browser/orientation_script.js, or ORIENTATION_SCRIPT; the old one is read from git at
//   --old-rev (the last commit with the script that watched everything), or from --old FILE.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { findChromium, scriptPath } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at !== -1 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const runs = Number(option('runs', '3'));
const seconds = Number(option('seconds', '5'));
const warmUpMs = 1000;
const trafficKinds = option('traffic', 'attributes,text,nodes').split(',');
const hiddenRows = process.argv.includes('--hidden-rows');
const oldFile = option('old', '');
const oldText = oldFile ? fs.readFileSync(oldFile, 'utf8')
  : execFileSync('git', ['show', `${option('old-rev', '9b4e991')}:browser/orientation_script.js`],
    { cwd: here, encoding: 'utf8' });
const variants = [
  { name: 'none', script: '' },
  { name: 'old', script: oldText },
  // What watching costs by itself: observers registered as the current script's, with nothing to do.
  { name: 'floor', script: `(function () {
    var root = document.documentElement || document;
    new MutationObserver(function () {}).observe(root, {subtree: true, attributeFilter: ['width', 'height']});
    new MutationObserver(function () {}).observe(root, {childList: true, subtree: true});
  })();` },
  { name: 'new', script: fs.readFileSync(scriptPath, 'utf8') },
];

// The host's message channel, as the tests stand it in.
const channel = `window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: function (value) { (window.__posted = window.__posted || []).push(value); } };`;

// A game canvas beside 1,000 rows, each a div holding a span; every frame changes every row.
//   attributes  each row's style and class (attribute changes only)
//   text        each row's span text (a child list change in every row)
//   nodes       each row replaced by a new one (elements leave and arrive)
function page(traffic) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>traffic</title></head><body>
<canvas id="game" width="1280" height="720" style="width:320px;height:180px"></canvas><div id="rows"${hiddenRows ? ' style="display:none"' : ''}></div>
<script>
  var N = 1000, rows = document.getElementById('rows'), traffic = ${JSON.stringify(traffic)};
  function row(i, n) {
    var d = document.createElement('div'); d.className = 'r' + (i % 7);
    var s = document.createElement('span'); s.textContent = 'row ' + i + ' ' + n; d.appendChild(s);
    return d;
  }
  for (var i = 0; i < N; i++) rows.appendChild(row(i, 0));
  window.__frames = 0;
  var g = document.getElementById('game').getContext('2d');
  function frame() {
    var n = ++window.__frames, list = rows.children;
    for (var i = 0; i < N; i++) {
      var d = list[i];
      if (traffic === 'attributes') {
        d.style.transform = 'translateX(' + ((n + i) % 13) + 'px)';
        d.className = 'r' + ((n + i) % 7);
      } else if (traffic === 'text') {
        d.firstChild.textContent = 'row ' + i + ' ' + n;
      } else {
        rows.replaceChild(row(i, n), d);
      }
    }
    g.fillStyle = 'hsl(' + (n % 360) + ',60%,50%)'; g.fillRect(0, 0, 1280, 720);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
</script></body></html>`;
}

function descendants(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  const found = [];
  const queue = [root];
  while (queue.length) {
    for (const child of children.get(queue.shift()) || []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

function pssMiB(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const match = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (match) kib += Number(match[1]);
    } catch {}
  }
  return kib / 1024;
}

function metric(metrics, name) {
  return metrics.find((m) => m.name === name)?.value ?? 0;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function measure(baseUrl, traffic, variant) {
  const before = new Set(descendants(process.pid));
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-frame-rate-limit', '--disable-gpu-vsync'],
  });
  const browserPids = descendants(process.pid).filter((pid) => !before.has(pid));
  try {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript({ content: channel });
    if (variant.script) await context.addInitScript({ content: variant.script });
    const tab = await context.newPage();
    const cdp = await context.newCDPSession(tab);
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    await tab.goto(`${baseUrl}/${traffic}`);
    await tab.waitForTimeout(warmUpMs);
    const start = { metrics: (await cdp.send('Performance.getMetrics')).metrics,
      ...(await tab.evaluate(() => ({ frames: window.__frames, at: performance.now() }))) };
    const heap = [];
    const endAt = Date.now() + seconds * 1000;
    while (Date.now() < endAt) {
      await new Promise((resolve) => setTimeout(resolve, 200));
      heap.push(metric((await cdp.send('Performance.getMetrics')).metrics, 'JSHeapUsedSize') / 1048576);
    }
    const end = { metrics: (await cdp.send('Performance.getMetrics')).metrics,
      ...(await tab.evaluate(() => ({ frames: window.__frames, at: performance.now(), posted: window.__posted || [] }))) };
    const pss = pssMiB(browserPids.flatMap((pid) => [pid, ...descendants(pid)]));
    const elapsed = (end.at - start.at) / 1000;
    const frames = end.frames - start.frames;
    const perFrame = (name) => (metric(end.metrics, name) - metric(start.metrics, name)) * 1000 / frames;
    return {
      fps: frames / elapsed,
      scriptPerFrame: perFrame('ScriptDuration'),
      taskPerFrame: perFrame('TaskDuration'),
      heapMedian: median(heap),
      heapMax: Math.max(...heap),
      pss,
      posted: end.posted.join(' '),
    };
  } finally {
    await browser.close();
  }
}

const server = http.createServer((request, response) => {
  const traffic = request.url.slice(1);
  if (!trafficKinds.includes(traffic)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  response.end(page(traffic));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const baseUrl = `http://127.0.0.1:${server.address().port}`;

const columns = ['fps', 'scriptPerFrame', 'taskPerFrame', 'heapMedian', 'heapMax', 'pss'];
const titles = ['fps', 'script/f', 'task/f', 'heap', 'heap max', 'pss'];
const format = (r) => columns.map((c) => r[c].toFixed(c === 'pss' || c === 'fps' ? 1 : 2).padStart(10)).join('');
const header = `${'traffic'.padEnd(11)}${'script'.padEnd(7)}${titles.map((t) => t.padStart(10)).join('')}`;
console.log(`1,000 ${hiddenRows ? 'hidden ' : ''}rows changed per frame; ${seconds} s windows after ${warmUpMs} ms warm-up; ${runs} runs each;` +
  ' script/f and task/f in ms per frame, heap and pss in MiB');
console.log(header + '  posted');
const results = new Map();
for (const traffic of trafficKinds) {
  for (let run = 0; run < runs; run++) {
    for (const variant of variants) {
      const r = await measure(baseUrl, traffic, variant);
      const key = `${traffic} ${variant.name}`;
      if (!results.has(key)) results.set(key, []);
      results.get(key).push(r);
      console.log(`${traffic.padEnd(11)}${variant.name.padEnd(7)}${format(r)}  ${r.posted}`);
    }
  }
}
console.log('\nmedians');
console.log(header);
for (const [key, list] of results) {
  const [traffic, name] = key.split(' ');
  const m = Object.fromEntries(columns.map((c) => [c, median(list.map((r) => r[c]))]));
  console.log(`${traffic.padEnd(11)}${name.padEnd(7)}${format(m)}`);
}
server.close();
