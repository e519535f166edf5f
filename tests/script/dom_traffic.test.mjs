// Changes that come close together, that hide among the page's other document traffic, or that happen while the page
// is hidden: each is reported as it was made, in order, at once when it touches a canvas and within one animation
// frame when only the engine's design size changed beside unrelated document changes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, html, canvas, engine, LANDSCAPE, PORTRAIT, PAGES_AT_ONCE } from './harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

// Helpers the page's steps below use: `nextTask` is a new task that no timer clamping delays, so it comes well
// within the current animation frame; `settled` lets the mutation observer have its turn.
const stepHelpers = `
  window.nextTask = function () {
    return new Promise(function (resolve) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function () { resolve(); };
      channel.port2.postMessage(0);
    });
  };
  window.settled = function () { return Promise.resolve(); };
  window.game = function () { return document.getElementById('game'); };
  window.posted = function () { return window.__posted.slice(); };
`;

// The page's next animation frame never comes, so steps in two tasks are surely within one frame.
const oneFrame = `
  window.__frames = 0;
  window.requestAnimationFrame = function () { return ++window.__frames; };
  window.cancelAnimationFrame = function () {};
`;
// A hidden page, as the host's window is when minimised: no animation frame runs, document.hidden is true, and
// show() makes it visible the way the browser does (the state first, then the event).
const hiddenPage = oneFrame + `
  window.__hidden = true;
  Object.defineProperty(document, 'hidden', { configurable: true, get: function () { return window.__hidden; } });
  Object.defineProperty(document, 'visibilityState', { configurable: true,
    get: function () { return window.__hidden ? 'hidden' : 'visible'; } });
  window.show = function () { window.__hidden = false; document.dispatchEvent(new Event('visibilitychange')); };
`;
const noTimer = 'window.setInterval = function () { return 0; };';

// Each case starts from a settled page that has posted `start`, forgets those messages (the script's own record of
// what it sent stays), runs `steps` in the page (an async function body) and compares what it returns, the messages
// posted since, with `expect`.
const cases = [
  {
    name: 'a canvas resized twice in one task reports only its final shape',
    body: canvas(500, 500),
    steps: `game().width = 1000; game().height = 2000; await settled(); return posted();`,
    expect: [PORTRAIT],
  },
  {
    name: 'a canvas resized twice within one frame, in two tasks, reports both shapes in order',
    body: canvas(500, 500),
    environment: oneFrame,
    steps: `game().width = 1000; await nextTask(); game().height = 2000; await settled(); return posted();`,
    expect: [LANDSCAPE, PORTRAIT],
  },
  {
    name: 'a canvas resized through setAttribute is reported at once',
    body: canvas(500, 500),
    steps: `game().setAttribute('height', '1000'); await settled(); return posted();`,
    expect: [PORTRAIT],
  },
  {
    name: 'a canvas that arrives later is watched for its size as the first one is',
    body: canvas(500, 500),
    environment: noTimer,
    steps: `
      var c = document.createElement('canvas'); c.width = 600; c.height = 600;
      document.body.appendChild(c); await settled(); await nextTask();
      c.width = 2000; await settled(); return posted();`,
    expect: [LANDSCAPE],
  },
  {
    name: 'a canvas that has left no longer decides the shape when it is resized',
    body: canvas(500, 500) + '<canvas id="gone" width="600" height="600"></canvas>',
    environment: noTimer,
    steps: `
      var c = document.getElementById('gone'); c.remove(); await settled(); await nextTask();
      c.width = 4000; await settled(); await nextTask(); return posted();`,
    expect: [],
    probe: true,
  },
  {
    name: 'a canvas added and removed in one task reports nothing',
    body: canvas(500, 500),
    steps: `
      var c = document.createElement('canvas'); c.width = 4000; c.height = 1000;
      document.body.appendChild(c); c.remove();
      await settled(); await nextTask(); return posted();`,
    expect: [],
    probe: true,
  },
  {
    name: 'a canvas added and removed within one frame, in two tasks, reports its shape while it was there',
    body: canvas(500, 500),
    environment: oneFrame,
    steps: `
      var c = document.createElement('canvas'); c.width = 4000; c.height = 1000;
      document.body.appendChild(c); await nextTask(); c.remove(); await settled(); return posted();`,
    expect: [LANDSCAPE],
  },
  {
    name: 'a canvas that arrives inside other markup is reported at once',
    body: '<div id="stage"></div>',
    steps: `
      document.getElementById('stage').insertAdjacentHTML('beforeend',
        '<section><div><canvas width="720" height="1280"></canvas></div></section>');
      await settled(); return posted();`,
    expect: [PORTRAIT],
  },
  {
    name: 'a canvas that leaves inside other markup is reported at once',
    body: `<div id="wide">${canvas(4000, 1000)}</div>` + canvas(720, 1280),
    start: [LANDSCAPE],
    steps: `document.getElementById('wide').remove(); await settled(); return posted();`,
    expect: [PORTRAIT],
  },
  {
    name: 'two canvases of equal area that change places report the new first one',
    body: canvas(200, 400) + canvas(400, 200),
    start: [PORTRAIT],
    steps: `document.body.insertBefore(document.body.lastElementChild, game()); await settled(); return posted();`,
    expect: [LANDSCAPE],
  },
  {
    name: 'a width attribute on another element is no canvas',
    body: canvas(500, 500) + '<img id="picture" width="10" height="10">',
    steps: `
      document.getElementById('picture').setAttribute('width', '4000');
      await settled(); await nextTask(); return posted();`,
    expect: [],
    probe: true,
  },
  {
    name: 'style and class traffic around a canvas changes nothing',
    body: canvas(1000, 1000) + '<div id="box"></div>',
    steps: `
      for (var i = 0; i < 50; i++) {
        game().style.width = (100 + i) + 'px'; game().className = 'c' + i;
        document.getElementById('box').style.height = i + 'px';
      }
      await settled(); await nextTask(); return posted();`,
    expect: [],
    probe: true,
  },
  {
    name: 'a design size changed beside unrelated document changes is reported within one frame',
    head: engine(1000, 1000),
    body: canvas(1000, 1000),
    environment: noTimer,
    steps: `
      window.__design = { width: 720, height: 1280 };
      document.body.appendChild(document.createElement('div'));
      await settled();
      await new Promise(function (resolve) { requestAnimationFrame(resolve); });
      return posted();`,
    expect: [PORTRAIT],
  },
  {
    name: 'a lock while a look is owed for a design size change comes after that change\'s report',
    head: engine(1000, 1000),
    body: canvas(1000, 1000),
    environment: hiddenPage + noTimer,
    steps: `
      window.__design = { width: 720, height: 1280 };
      document.body.appendChild(document.createElement('div'));
      await settled(); await nextTask();
      screen.orientation.lock('landscape');
      return posted();`,
    expect: [PORTRAIT, LANDSCAPE],
  },

  // While hidden.
  {
    name: 'hidden: a canvas resize is reported at once',
    body: canvas(500, 500),
    environment: hiddenPage + noTimer,
    steps: `game().width = 1000; await settled(); return posted();`,
    expect: [LANDSCAPE],
  },
  {
    name: 'hidden: a canvas added is reported at once',
    body: canvas(500, 500),
    environment: hiddenPage + noTimer,
    steps: `
      document.body.insertAdjacentHTML('beforeend', '<canvas width="720" height="1280"></canvas>');
      await settled(); return posted();`,
    expect: [PORTRAIT],
  },
  {
    name: 'hidden: a design size changed beside other changes is reported when the page shows again',
    head: engine(1000, 1000),
    body: canvas(1000, 1000),
    environment: hiddenPage + noTimer,
    steps: `
      window.__design = { width: 1280, height: 720 };
      document.body.appendChild(document.createElement('div'));
      await settled(); await nextTask();
      var hidden = posted();
      show();
      return hidden.length ? hidden : posted();`,
    expect: [LANDSCAPE],
  },
  {
    name: 'hidden: a design size changed beside other changes is reported by the periodic look',
    head: engine(1000, 1000),
    body: canvas(1000, 1000),
    environment: hiddenPage,
    steps: `
      window.__design = { width: 1280, height: 720 };
      document.body.appendChild(document.createElement('div'));
      await settled();
      await new Promise(function (resolve) { setTimeout(resolve, 1200 + 300); });
      return posted();`,
    expect: [LANDSCAPE],
  },
];

describe('close, hidden and crowded changes', { concurrency: PAGES_AT_ONCE }, () => {
  for (const c of cases) {
    test(c.name, async () => {
      const environment = stepHelpers + (c.environment || '');
      const body = c.body.replace('<canvas ', '<canvas id="game" ');
      const view = await harness.open(harness.addPage(html({ head: c.head, body }), 'traffic'), { environment });
      try {
        const start = c.start || [];
        if (start.length) await view.waitForCount(start.length);
        await view.quiet();
        assert.deepEqual(await view.posted(), start);
        await view.page.evaluate(() => { window.__posted.length = 0; });
        assert.deepEqual(await view.page.evaluate(`(async function () { ${c.steps} })()`), c.expect);
        if (c.probe) {
          // Silence only counts if the script is still watching: a canvas larger than any above still gets through.
          await view.page.evaluate(`document.body.insertAdjacentHTML('beforeend', '<canvas width="2000" height="4000"></canvas>')`);
          await view.waitForCount(1);
          assert.deepEqual(await view.posted(), [PORTRAIT]);
        }
        assert.deepEqual(view.errors, []);
      } finally {
        await view.close();
      }
    });
  }
});
