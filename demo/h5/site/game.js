// Nerit: tap the targets before they fade. A small canvas game for the desktop client.
(function () {
  'use strict';
  var canvas = document.getElementById('game');
  var context = canvas.getContext('2d');
  var scoreText = document.getElementById('score');
  var timeText = document.getElementById('time');
  var bestText = document.getElementById('high-score');
  var bestKey = 'nerit.highScore';
  var roundSeconds = 30;

  var state = { playing: false, score: 0, endsAt: 0, target: null, best: Number(localStorage.getItem(bestKey)) || 0 };
  bestText.textContent = String(state.best);

  function newTarget() {
    var radius = Math.max(24, Math.min(canvas.width, canvas.height) / 10);
    state.target = {
      x: radius + Math.random() * (canvas.width - 2 * radius),
      y: radius + 40 + Math.random() * (canvas.height - 2 * radius - 120),
      r: radius,
      bornAt: Date.now()
    };
  }

  function draw() {
    var gradient = context.createLinearGradient(0, 0, 0, canvas.height);
    gradient.addColorStop(0, '#3d405b');
    gradient.addColorStop(1, '#e07a5f');
    context.fillStyle = gradient;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = 'rgba(244, 241, 222, 0.15)';
    for (var i = 0; i < 12; i++) {
      context.beginPath();
      context.arc((i * 97) % canvas.width, (i * 173) % canvas.height, 6 + (i % 4) * 3, 0, Math.PI * 2);
      context.fill();
    }
    if (state.target) {
      var age = (Date.now() - state.target.bornAt) / 1500;
      context.globalAlpha = Math.max(0.25, 1 - age * 0.6);
      context.fillStyle = '#f2cc8f';
      context.beginPath();
      context.arc(state.target.x, state.target.y, state.target.r, 0, Math.PI * 2);
      context.fill();
      context.fillStyle = '#81b29a';
      context.beginPath();
      context.arc(state.target.x, state.target.y, state.target.r / 2, 0, Math.PI * 2);
      context.fill();
      context.globalAlpha = 1;
    }
    if (!state.playing) {
      context.fillStyle = '#f4f1de';
      context.textAlign = 'center';
      context.font = 'bold ' + Math.round(canvas.width / 12) + 'px sans-serif';
      context.fillText('NERIT', canvas.width / 2, canvas.height / 2 - 20);
      context.font = Math.round(canvas.width / 26) + 'px sans-serif';
      context.fillText(state.score ? 'Score ' + state.score + '  -  press Start' : 'Press Start',
                       canvas.width / 2, canvas.height / 2 + 20);
    }
  }

  function finishRound() {
    state.playing = false;
    state.target = null;
    if (state.score > state.best) {
      state.best = state.score;
      localStorage.setItem(bestKey, String(state.best));
      bestText.textContent = String(state.best);
    }
  }

  // A slow tick keeps the page light under software rendering.
  function tick() {
    if (state.playing) {
      var left = Math.max(0, Math.ceil((state.endsAt - Date.now()) / 1000));
      timeText.textContent = String(left);
      if (left === 0) finishRound();
      else if (Date.now() - state.target.bornAt > 2500) newTarget();
    }
    draw();
  }

  function start() {
    state.playing = true;
    state.score = 0;
    state.endsAt = Date.now() + roundSeconds * 1000;
    scoreText.textContent = '0';
    newTarget();
    draw();
  }

  // Canvas pixels from a click, whatever size the canvas is shown at (object-fit: contain).
  function canvasPoint(event) {
    var box = canvas.getBoundingClientRect();
    var scale = Math.min(box.width / canvas.width, box.height / canvas.height);
    var offsetX = (box.width - canvas.width * scale) / 2;
    var offsetY = (box.height - canvas.height * scale) / 2;
    return { x: (event.clientX - box.left - offsetX) / scale, y: (event.clientY - box.top - offsetY) / scale };
  }

  canvas.addEventListener('pointerdown', function (event) {
    if (!state.playing || !state.target) return;
    var point = canvasPoint(event);
    var dx = point.x - state.target.x;
    var dy = point.y - state.target.y;
    if (dx * dx + dy * dy <= state.target.r * state.target.r) {
      state.score += 1;
      scoreText.textContent = String(state.score);
      newTarget();
      draw();
    }
  });

  document.getElementById('btn-start').addEventListener('click', start);

  // Landscape and back by resizing the canvas; the client's page script sees the new shape.
  document.getElementById('btn-landscape').addEventListener('click', function (event) {
    var landscape = canvas.width < canvas.height;
    canvas.width = landscape ? 800 : 450;
    canvas.height = landscape ? 450 : 800;
    event.target.textContent = landscape ? 'Portrait' : 'Landscape';
    if (state.target) newTarget();
    draw();
  });

  document.getElementById('btn-report').addEventListener('click', function () {
    if (window.chrome && chrome.webview) {
      chrome.webview.postMessage({ type: 'game-orientation', width: 1280, height: 720 });
    }
  });

  document.getElementById('btn-lock').addEventListener('click', function () {
    if (screen.orientation && screen.orientation.lock) {
      Promise.resolve(screen.orientation.lock('landscape')).catch(function () {});
    }
  });

  document.getElementById('btn-popup').addEventListener('click', function () {
    window.open('https://example.com/');
  });

  draw();
  setInterval(tick, 250);
})();
