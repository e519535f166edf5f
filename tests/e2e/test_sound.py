#!/usr/bin/env python3
"""Sound as a game uses it, heard where the player hears it: the client plays to a sound server of the test's own
(PulseAudio with a null sink, in real time), whose monitor is recorded and read back. Music loops in an <audio
loop> and in Web Audio; a decoded MP3 has no encoder padding, so a Web Audio loop of it has no gap; a sound effect
played from Web Audio sounds at each of the player's clicks; the page can tell that AV1 does not play.

What the engine does wrong by itself and the client cannot mend (the first presses of an <audio> effect are
silent or late, by as much as the machine's timing makes them) is measured by bench/sound-presses, not asserted
here: this test asserts that such an effect is heard at all. docs/game-developers.md's "What plays how on the Linux
build" tells game developers what to do instead.
"""

import json
import shutil
import subprocess
import sys
import time

from kavri_e2e import FIXTURES, E2ETestCase, RecordingServer, main, query_value, wait_until
from sound_server import SoundServer, longest_quiet, onsets

GREEN = (0x2A, 0x7F, 0x3F)
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:duration=1"]
EFFECT = ["-f", "lavfi", "-i", "sine=frequency=880:duration=0.15"]
MEDIA = {
    "tone.ogg": TONE + ["-c:a", "libvorbis"],
    "tone.opus": TONE + ["-c:a", "libopus"],
    # FFmpeg's MP3s carry their delay and padding in a LAME tag named "Lavc"/"Lavf".
    "tone.mp3": TONE + ["-c:a", "libmp3lame"],
    "tone.m4a": TONE + ["-c:a", "aac"],
    "tone.wav": TONE + ["-c:a", "pcm_s16le"],
    "fx.ogg": EFFECT + ["-c:a", "libvorbis"],
    "fx.wav": EFFECT + ["-c:a", "pcm_s16le"],
    "av1.webm": ["-f", "lavfi", "-i", "color=c=0x2060C0:s=64x64:d=1:r=10", *TONE,
                 "-c:v", "libaom-av1", "-cpu-used", "8", "-c:a", "libopus"],
}
# Sound counts as late past this, from the click's mousedown to the first sample on the sink's monitor.
PRESS_BOUND = 0.15
PRESSES = 20


def make_media(folder):
    """The sound files, made here (nothing binary is committed)."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy2(FIXTURES / "sound.html", folder / "sound.html")
    for name, args in MEDIA.items():
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args, str(folder / name)],
                       check=True, timeout=120)
    # The same MP3 as the LAME encoder itself names its tag (the numbers in it are the same).
    data = bytearray((folder / "tone.mp3").read_bytes())
    at = data.find(b"Lavc")
    assert at > 0, "FFmpeg's MP3 has no Lavc tag"
    data[at:at + 9] = b"LAME3.100"
    (folder / "tone-lame.mp3").write_bytes(bytes(data))


class SoundTest(E2ETestCase):
    site = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        from kavri_e2e import WORK
        cls.site = WORK / "site"
        make_media(cls.site)

    def setUp(self):
        super().setUp()
        self.sound = SoundServer(self.folder / "sound")
        self.addCleanup(self.sound.stop)
        self.sound.start()
        self.server = RecordingServer(root=self.site, ranges=True).start()
        self.addCleanup(self.server.stop)

    def open(self, case, *names, record=True):
        """The client on sound.html for `case` and the files `names`, playing to the test's sound server,
        recorded."""
        if record:
            self.recording = self.sound.record(case)
            self.addCleanup(self.recording.stop)
        app = self.client({"Game": {"Url": self.server.url(f"/sound.html?case={case}&name={','.join(names)}"),
                                    "Title": "Kavri sound"}})
        app.extra_env.update(self.sound.env)
        app.start()
        self.app = app
        return app

    def report(self, what, name, timeout=60):
        """The page's last report of `what` for the file `name`."""
        def found():
            return [r for r in self.server.received("/report")
                    if query_value(r, "what") == what and query_value(r, "name") == name]
        found = wait_until(found, timeout, f"the page's {what} report for {name}; log: {self.app.log()}")
        return json.loads(query_value(found[-1], "detail"))

    def heard(self):
        """The monitor so far, and the wall-clock time of its first sample."""
        return self.recording.samples(), self.recording.began

    # --- loops ------------------------------------------------------------------------------------------------

    def assert_element_loops(self, name):
        got = self.report("loop", name, timeout=60)
        self.assertEqual(got["wraps"], 8, f"{name}: the <audio loop> wrapped {got['wraps']} of 8 times: {got}")
        self.assertFalse(got["paused"], f"{name}: {got}")
        self.assertNotIn("ended", got["events"], f"{name}: {got}")
        samples, began = self.heard()
        gap = longest_quiet(samples, got["began"] / 1000 - began + 0.3, got["ended"] / 1000 - began - 0.1)
        # A media element seeks back at each loop point; a break of a few tens of milliseconds is what browsers do.
        self.assertLess(gap, 0.25, f"{name}: {gap * 1000:.0f} ms without sound while it looped")

    def assert_elements_loop(self, case, names):
        self.open(case, *names)
        for name in names:
            with self.subTest(name=name):
                self.assert_element_loops(name)

    def test_music_loops_in_an_audio_element(self):
        # The Ogg files are the client's mend (browser/media_loop_webkitgtk.js): GStreamer's Ogg demuxer never
        # finishes a short Vorbis file's first loop seek, and now and then leaves an Opus file standing after one.
        self.assert_elements_loop("loop", ["tone.ogg", "tone.opus", "tone.mp3", "tone.m4a", "tone.wav"])

    def test_music_loops_in_an_audio_element_outside_the_document(self):
        self.assert_elements_loop("loop-detached", ["tone.ogg", "tone.mp3"])

    def test_music_loops_in_web_audio_without_a_gap(self):
        # The FFmpeg MP3 is the case of the MP3 tag relabelling: without it each pass begins with 25 ms of silence
        # and ends with 20 ms more.
        names = ["tone.ogg", "tone.mp3", "tone-lame.mp3", "tone.opus"]
        self.open("webaudio-loop", *names)
        for name in names:
            with self.subTest(name=name):
                got = self.report("loop", name)
                samples, began = self.heard()
                gap = longest_quiet(samples, got["began"] / 1000 - began + 0.3, got["ended"] / 1000 - began - 0.1)
                self.assertLess(gap, 0.005, f"{name}: {gap * 1000:.1f} ms without sound in a Web Audio loop "
                                f"(decoded duration {got['duration']:.4f} s)")

    # --- decoding -------------------------------------------------------------------------------------------------

    def test_decoded_sound_is_as_long_as_what_was_encoded(self):
        names = ["tone.mp3", "tone-lame.mp3", "tone.opus", "tone.ogg", "tone.wav"]
        self.open("decode", *names, record=False)
        for name in names:
            with self.subTest(name=name):
                got = self.report("decode", name)
                for form in ("promise", "callback"):
                    decoded = got[form]
                    self.assertNotIn("error", decoded, f"{name} ({form}): {decoded}")
                    self.assertAlmostEqual(decoded["duration"], 1.0, delta=0.001, msg=f"{name} ({form}): {decoded}")
                    self.assertLess(decoded["firstSound"], 0.001, f"{name} ({form}): {decoded}")
                # What is not sound is answered as before.
                self.assertEqual(got["notABuffer"], {"error": "TypeError"}, f"{name}: {got}")

    # --- sound effects ----------------------------------------------------------------------------------------

    def press_delays(self, case, name):
        """Clicks PRESSES times, half a second apart, and gives for each click when its sound began after it
        (None for a click that sounded nothing before the next)."""
        app = self.open(case, name)
        window = app.window()
        self.report("ready", name)
        view = self.display.game_rect(window, 0.5625)
        self.display.wait_colour(view, GREEN)
        for _ in range(PRESSES):
            self.display.click(view.x + view.w // 2, view.y + view.h // 2)
            time.sleep(0.5)
        time.sleep(0.5)
        self.display.key(window, "space")
        presses = [t / 1000 for t in self.report("presses", name)]
        self.assertEqual(len(presses), PRESSES, "every click reached the page")
        samples, began = self.heard()
        starts = [began + at for at in onsets(samples)]
        delays = []
        for index, press in enumerate(presses):
            following = presses[index + 1] if index + 1 < len(presses) else press + 0.5
            after = [start - press for start in starts if press - 0.02 <= start < following]
            delays.append(after[0] if after else None)
        return delays

    def assert_presses_sound(self, case, name):
        delays = self.press_delays(case, name)
        shown = [("silent" if d is None else f"{d * 1000:.0f} ms") for d in delays]
        print(f"  {name} from {case}, click to sound: {', '.join(shown)}", file=sys.stderr)
        late = [index for index, delay in enumerate(delays) if delay is None or delay > PRESS_BOUND]
        self.assertEqual(late, [], f"{name} from {case}: presses {late} were silent or late: {shown}")

    def test_an_effect_from_web_audio_sounds_at_every_press(self):
        self.assert_presses_sound("press-webaudio", "fx.ogg")

    # WebKit's first play() of a paused, preloaded element starts a stream that stays silent for a while: on one
    # machine the first presses are lost, on another the first comes 131 ms late and the rest within 3 ms. What
    # holds on every machine is that the effect plays at all; how late each press sounds is bench/sound-presses'
    # figure (docs/game-developers.md, "What plays how on the Linux build").
    def test_an_effect_from_an_audio_element_is_heard(self):
        delays = self.press_delays("press-element", "fx.ogg")
        shown = [("silent" if d is None else f"{d * 1000:.0f} ms") for d in delays]
        print(f"  fx.ogg from press-element, click to sound: {', '.join(shown)}", file=sys.stderr)
        self.assertTrue(any(d is not None for d in delays), f"no press of the <audio> effect sounded: {shown}")

    # --- video the engine cannot decode -----------------------------------------------------------------------

    def test_the_page_can_tell_that_av1_does_not_play(self):
        self.open("av1", "av1.webm", record=False)
        got = self.report("av1", "av1.webm")
        self.assertEqual(got["canPlayType"], ["", ""], f"canPlayType for AV1: {got}")
        self.assertEqual(got["mediaSource"], [False, False], f"MediaSource.isTypeSupported for AV1: {got}")


if __name__ == "__main__":
    main()
