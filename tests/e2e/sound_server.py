"""A sound server of the test's own: PulseAudio with one null sink, so the client's audio goes to a real server that
plays it in real time (a sink that does not follow the clock would change every timing), on a socket in the test's
folder. Its monitor can be recorded to find when sound starts and where it breaks off.

Started and stopped by PID through desktop.Started, as everything else the tests start.
"""

import array
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import numpy

from desktop import Started, die_with_parent, wait_until

RATE = 48000
SINK = "game"


class SoundServer:
    def __init__(self, folder):
        self.folder = Path(folder)
        # A socket's path must fit in 108 bytes, which a build tree's may not: the socket lives in /tmp.
        self.runtime = Path(tempfile.mkdtemp(prefix="kavri-sound-"))
        self.socket = self.runtime / "native"
        self.proc = None

    @property
    def env(self):
        """What a client needs to play to this server (and never to one of the machine's)."""
        return {"PULSE_SERVER": f"unix:{self.socket}"}

    def start(self):
        self.folder.mkdir(parents=True, exist_ok=True)
        # Off every bus: a second test's server would find the first one's name taken on the session bus.
        env = {key: value for key, value in os.environ.items() if key not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        env.update(HOME=str(self.folder), XDG_RUNTIME_DIR=str(self.runtime))
        with open(self.folder / "pulseaudio.log", "wb") as out:
            self.proc = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--use-pid-file=false", "--exit-idle-time=-1",
                 "--log-target=stderr", f"--load=module-null-sink sink_name={SINK} rate={RATE} channels=2",
                 f"--load=module-native-protocol-unix auth-anonymous=1 socket={self.socket}"],
                env=env, stdout=out, stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        Started.add(self.proc)
        wait_until(self._answers, 20, f"the sound server on {self.socket}")
        return self

    def _answers(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"pulseaudio ended with {self.proc.returncode}: see {self.folder}/pulseaudio.log")
        return subprocess.run(["pactl", "info"], env=dict(os.environ, **self.env), capture_output=True,
                              timeout=10).returncode == 0

    def stop(self):
        if self.proc:
            Started.stop(self.proc)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def record(self, name="monitor"):
        return Recording(self, self.folder / f"{name}.raw").start()


class Recording:
    """What the sink plays, as mono 16-bit samples at RATE, with the wall-clock time of its first sample."""

    def __init__(self, server, path):
        self.server = server
        self.path = path
        self.proc = None
        self.began = None

    def start(self):
        out = open(self.path, "wb")
        self.proc = subprocess.Popen(
            ["parec", f"--device={SINK}.monitor", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
             "--latency-msec=5"], env=dict(os.environ, **self.server.env), stdout=out, preexec_fn=die_with_parent)
        out.close()
        Started.add(self.proc)
        # The monitor delivers from the moment the stream is connected; the first bytes mark it.
        wait_until(lambda: self.path.stat().st_size > 0, 20, "the monitor's first samples")
        self.began = time.time() - self.path.stat().st_size / 2 / RATE
        return self

    def stop(self):
        Started.stop(self.proc)
        return self

    def samples(self):
        return array.array("h", self.path.read_bytes()[: self.path.stat().st_size // 2 * 2])


def loud(samples, threshold=1000):
    """Per sample, whether it is louder than `threshold` (a tone at an eighth of full scale peaks at 4096)."""
    return numpy.abs(numpy.asarray(samples, dtype=numpy.int32)) >= threshold


def longest_quiet(samples, start, end):
    """The longest stretch, in seconds, between `start` and `end` (seconds from the first sample) with no loud
    sample: a gap in what should sound throughout. A sine is quiet only a fraction of a millisecond at each zero."""
    part = loud(samples[int(start * RATE):int(end * RATE)])
    edges = numpy.flatnonzero(part)
    if edges.size == 0:
        return end - start
    gaps = numpy.diff(numpy.concatenate(([-1], edges, [part.size])))
    return (gaps.max() - 1) / RATE


def onsets(samples, quiet_before=0.05):
    """Where sound starts, in seconds from the first sample: a loud sample after at least `quiet_before` seconds of
    quiet."""
    edges = numpy.flatnonzero(loud(samples))
    if edges.size == 0:
        return []
    starts = [edges[0]] + [b for a, b in zip(edges[:-1], edges[1:]) if b - a > quiet_before * RATE]
    return [index / RATE for index in starts]
