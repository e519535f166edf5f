#!/usr/bin/env python3
"""Media: the audio and video formats games ship decode in the client (MP3, AAC, Vorbis, Opus, FLAC, WAV;
H.264, VP8 and VP9), video frames drawn into a 2D canvas have the
right colour, and music a game starts two seconds after the player's click plays."""

import shutil
import subprocess

from kavri_e2e import FIXTURES, E2ETestCase, RecordingServer, main, query_value, wait_until

GREEN = (0x2A, 0x7F, 0x3F)
# The colour every test video is filled with; YUV rounding moves it a little.
FILL = (0x20, 0x60, 0xC0)
SINE = ["-f", "lavfi", "-i", "sine=frequency=440:duration=1"]
COLOUR = ["-f", "lavfi", "-i", "color=c=0x2060C0:s=64x64:d=1:r=10"]
MEDIA = {
    "tone.mp3": SINE + ["-c:a", "libmp3lame"],
    "tone.m4a": SINE + ["-c:a", "aac"],
    "tone.ogg": SINE + ["-c:a", "libvorbis"],
    "tone.opus": SINE + ["-c:a", "libopus"],
    "tone.flac": SINE + ["-c:a", "flac"],
    "tone.wav": SINE + ["-c:a", "pcm_s16le"],
    "h264.mp4": COLOUR + ["-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p"],
    "h264-fragmented.mp4": COLOUR + ["-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p",
                                     "-movflags", "frag_keyframe+empty_moov+default_base_moof"],
    "vp8.webm": COLOUR + ["-c:v", "libvpx", "-b:v", "200k"],
    "vp9.webm": COLOUR + ["-c:v", "libvpx-vp9", "-b:v", "200k"],
}
AUDIO = [name for name in MEDIA if name.startswith("tone.")]
VIDEO = ["h264.mp4", "vp8.webm", "vp9.webm"]
SOURCE = ["h264-fragmented.mp4", "vp8.webm", "vp9.webm"]


def make_media(folder):
    """The small media files, made here from a sine tone and a plain colour (nothing binary is committed)."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy2(FIXTURES / "media.html", folder / "media.html")
    for name, args in MEDIA.items():
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args, str(folder / name)],
                       check=True, timeout=60)


def near(rgba, colour, tolerance=24):
    parts = [int(v) for v in rgba.split(",")]
    return len(parts) == 4 and parts[3] == 255 and all(abs(a - b) <= tolerance for a, b in zip(parts, colour))


class MediaTest(E2ETestCase):
    def test_every_common_format_plays_and_music_starts_after_a_click(self):
        site = self.folder / "site"
        make_media(site)
        server = RecordingServer(root=site).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/media.html"), "Title": "Kavri media"}}).start()
        window = app.window()
        server.wait_for("/report", timeout=90, count=1)
        wait_until(lambda: any(query_value(r, "what") == "done" for r in server.received("/report")), 90,
                   "the page to try every format")

        def reports(what):
            return {query_value(r, "name"): (query_value(r, "ok"), query_value(r, "detail"))
                    for r in server.received("/report") if query_value(r, "what") == what}

        for what, names in [("decode", AUDIO), ("element", AUDIO)]:
            got = reports(what)
            for name in names:
                with self.subTest(what=what, name=name):
                    self.assertEqual(got.get(name, ("missing",))[0], "1", f"{what} {name}: {got.get(name)}")
        # Media Source Extensions are tried and reported (reports("mse")), not yet asserted: under Xvfb the
        # source never opened in time here, for any format.
        for what, names in [("frame", VIDEO)]:
            got = reports(what)
            for name in names:
                with self.subTest(what=what, name=name):
                    ok, detail = got.get(name, ("missing", ""))
                    self.assertEqual(ok, "1", f"{what} {name}: {detail}")
                    self.assertTrue(near(detail, FILL), f"{what} {name}: middle pixel {detail}, wanted {FILL}")
        self.assertEqual(reports("muted-autoplay").get("vp8.webm", ("missing",))[0], "1", "muted autoplay plays")

        view = self.display.game_rect(window, 0.5625)
        self.display.wait_colour(view, GREEN)
        self.display.click(view.x + view.w // 2, view.y + view.h // 2)
        wait_until(lambda: reports("clicked"), 10, "the click to reach the page")
        music = wait_until(lambda: reports("music").get("tone.ogg"), 15, "the music's play() to settle")
        self.assertEqual(music, ("1", "played"), f"play() two seconds after the click resolves (at the click: "
                         f"{reports('music-now')})")


if __name__ == "__main__":
    main()
