#!/usr/bin/env python3
"""Rendering: on a machine that renders in software the client says so once in its log and turns WebKit's GPU
compositing off, and a WebGL game still draws (a real draw call, seen on the screen), as do real engines' WebGL
renderers (PixiJS 8, Phaser 4, from tests/e2e/engines)."""

from pathlib import Path

from kavri_e2e import LOG_STARTING, E2ETestCase, RecordingServer, Rect, main, near, wait_until

LOG_SOFTWARE = "Rendering: software"
PORTRAIT = 450 / 800
CLEAR = (0xC0, 0x20, 0x30)  # what the page clears to
DRAWN = (0x20, 0x90, 0xE0)  # what its triangles draw over the left half

# Two triangles over the left half of the canvas, drawn by a shader in DRAWN over a clear to CLEAR; the page reports
# whether it got a context (a failure to draw would leave the canvas black).
WEBGL_PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>webgl</title>
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
canvas { display: block; width: 100vw; height: 100vh; }</style></head><body><canvas id="c"></canvas><script>
var canvas = document.getElementById('c');
canvas.width = innerWidth; canvas.height = innerHeight;
var gl = canvas.getContext('webgl');
fetch('/report?context=' + (gl ? 'webgl' : 'none'));
function shader(type, text) {
  var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
  'precision mediump float; void main() { gl_FragColor = vec4(32.0 / 255.0, 144.0 / 255.0, 224.0 / 255.0, 1.0); }'));
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 0, -1, 0, 1, -1, -1, 0, 1, -1, 1]), gl.STATIC_DRAW);
var where = gl.getAttribLocation(program, 'p');
gl.enableVertexAttribArray(where);
gl.vertexAttribPointer(where, 2, gl.FLOAT, false, 0, 0);
function frame() {
  gl.viewport(0, 0, canvas.width, canvas.height);
  gl.clearColor(192 / 255, 32 / 255, 48 / 255, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLES, 0, 6);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>"""


ENGINES = Path(__file__).resolve().parent / "engines" / "node_modules"
PAGE_HEAD = b"""<!doctype html><html><head><meta charset="utf-8"><title>engine</title>
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #000; } canvas { display: block; }</style>
</head><body>"""

# Each engine asked for its WebGL renderer, clearing to CLEAR and filling the left half with DRAWN every frame (the
# window may still take its shape after the first); the page reports which renderer the engine made.
PIXI_PAGE = PAGE_HEAD + b"""<script src="/engine.js"></script><script>
(async function () {
  var app = new PIXI.Application();
  await app.init({ preference: 'webgl', background: 0xC02030, resizeTo: window, antialias: false });
  document.body.appendChild(app.canvas);
  var half = new PIXI.Graphics();
  app.stage.addChild(half);
  app.ticker.add(function () { half.clear().rect(0, 0, app.screen.width / 2, app.screen.height).fill(0x2090E0); });
  fetch('/report?renderer=' + app.renderer.name);
})();
</script></body></html>"""

PHASER_PAGE = PAGE_HEAD + b"""<script src="/engine.js"></script><script>
new Phaser.Game({
  type: Phaser.WEBGL, backgroundColor: '#c02030', banner: false,
  scale: { mode: Phaser.Scale.RESIZE, parent: document.body, width: innerWidth, height: innerHeight },
  scene: {
    create: function () {
      this.half = this.add.rectangle(0, 0, 1, 1, 0x2090e0).setOrigin(0, 0);
      fetch('/report?renderer=' + (this.game.renderer.type === Phaser.WEBGL ? 'webgl' : 'canvas'));
    },
    update: function () { this.half.setSize(this.scale.width / 2, this.scale.height); }
  }
});
</script></body></html>"""

ENGINE_PAGES = [
    ("PixiJS", ENGINES / "pixi.js" / "dist" / "pixi.min.js", PIXI_PAGE),
    ("Phaser", ENGINES / "phaser" / "dist" / "phaser.min.js", PHASER_PAGE),
]


class RenderingTest(E2ETestCase):
    def wait_halves_drawn(self, window):
        def halves():
            # Read again each time: the window may still be moving to its place at start.
            game = self.display.game_rect(window, PORTRAIT)
            return (Rect(game.x + 8, game.y + 8, game.w // 2 - 16, game.h - 16),
                    Rect(game.x + game.w // 2 + 8, game.y + 8, game.w // 2 - 16, game.h - 16))

        def drawn():
            left, right = halves()
            image = self.shot("webgl")
            return image.share(left, near(DRAWN, 12)) > 0.95 and image.share(right, near(CLEAR, 12)) > 0.95
        wait_until(drawn, 30, f"the WebGL draw in the left and the clear colour in the right half of {halves()}",
                   interval=0.3)

    def test_real_engines_webgl_renderers_draw_under_software_rendering(self):
        for engine, script, page in ENGINE_PAGES:
            with self.subTest(engine=engine):
                self.assertTrue(script.is_file(), f"{script}: tests/e2e/engines/ensure-node-modules.sh installs it")
                server = RecordingServer(routes={
                    "/game.html": lambda request, page=page: (200, {"Content-Type": "text/html; charset=utf-8"}, page),
                    "/engine.js": lambda request, script=script: (
                        200, {"Content-Type": "text/javascript"}, script.read_bytes()),
                    "/report": lambda request: (204, {}, b""),
                }).start()
                self.addCleanup(server.stop)
                app = self.client({"Game": {"Url": server.url("/game.html"), "Title": f"Kavri {engine}"}},
                                  name=f"client-{engine}")
                app.extra_env = {"LIBGL_ALWAYS_SOFTWARE": "1"}
                app.start()
                try:
                    window = app.window()
                    self.assertEqual(server.wait_for("/report", timeout=30).query, "renderer=webgl")
                    self.wait_halves_drawn(window)
                    self.assertIn("Rendering: software", app.log_all())
                finally:
                    app.stop()  # one client at a time: the next engine's start would hand over to this one

    def test_software_rendering_is_logged_once_and_webgl_still_draws(self):
        server = RecordingServer(routes={
            "/webgl.html": lambda request: (200, {"Content-Type": "text/html; charset=utf-8"}, WEBGL_PAGE),
            "/report": lambda request: (204, {}, b""),
        }).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/webgl.html"), "Title": "Kavri WebGL"}})
        # Mesa's own switch: software on any machine, whatever GPU it has.
        app.extra_env = {"LIBGL_ALWAYS_SOFTWARE": "1"}
        app.start()
        window = app.window()
        self.assertEqual(server.wait_for("/report", timeout=30).query, "context=webgl")
        self.wait_halves_drawn(window)
        self.assertEqual(app.log_all()[:2], [LOG_STARTING, LOG_SOFTWARE])
        self.assertEqual(app.log_all().count(LOG_SOFTWARE), 1)


if __name__ == "__main__":
    main()
