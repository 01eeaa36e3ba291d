#!/usr/bin/env python3
"""The true peak of WAV files by several instruments, side by side (dBTP):

  renderer   murlane-render --measure --report (the detector of
             tools/render/loudness/TruePeakDetector.h)
  16x/256    the reference of the tests: a 16x windowed sinc of 256 taps per
             phase (Kaiser, beta 10) cut off at the Nyquist frequency
  16x/1024   a longer one: 1024 taps per phase, beta 12
  ideal 32x  the band-limited signal itself, by FFT (zero-padding the
             spectrum), at 32 points an interval
  ffmpeg     ffmpeg's ebur128 filter (peak=true: it resamples to 192 kHz)

    python3 scripts/true-peak-check.py [--render PATH] FILE.wav...

For short files (a few seconds): the references hold the whole signal at 16
and 32 times its rate in memory. Needs python3-numpy and python3-scipy (a
developer's tool: nothing in the build or the tests runs it) and ffmpeg.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal
from scipy.io import wavfile


def channels(path):
    rate, raw = wavfile.read(path)
    samples = raw.astype(np.float64)
    if np.issubdtype(raw.dtype, np.integer):
        samples /= float(np.iinfo(raw.dtype).max) + 1.0
    if samples.ndim == 1:
        samples = samples[:, None]
    return rate, samples.T


def db(value):
    return 20.0 * np.log10(value) if value > 0.0 else float("-inf")


def windowed_sinc(x, taps_per_phase, beta, factor=16):
    h = signal.firwin(factor * taps_per_phase + 1, 1.0 / factor, window=("kaiser", beta))
    padded = np.concatenate([np.zeros(taps_per_phase), x, np.zeros(taps_per_phase)])
    return np.max(np.abs(signal.resample_poly(padded, factor, 1, window=h)))


def ideal(x, factor=32):
    padded = np.concatenate([np.zeros(4096), x, np.zeros(4096)])
    n = len(padded)
    spectrum = np.fft.rfft(padded)
    wide = np.zeros(n * factor // 2 + 1, dtype=complex)
    wide[: len(spectrum)] = spectrum
    if n % 2 == 0:
        wide[len(spectrum) - 1] *= 0.5  # the Nyquist bin splits between its two images
    return np.max(np.abs(np.fft.irfft(wide, n * factor) * factor))


def ffmpeg_peak(path):
    out = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path, "-af",
                          "ebur128=peak=true:metadata=1,ametadata=print:key=lavfi.r128.true_peak", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    values = [float(line.split("=")[1]) for line in out.splitlines() if "lavfi.r128.true_peak=" in line]
    return db(values[-1]) if values else float("nan")


def renderer_peak(render, path):
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.jsonl")
        subprocess.run([render, "-q", "--measure", "--report", report, path], check=True)
        with open(report) as lines:
            return json.loads(lines.readline())["in"]["true_peak_dbtp"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--render", default=os.path.join(here, "..", "build", "tools", "render", "murlane-render"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    print("%-40s %9s %9s %9s %9s %9s" % ("file", "renderer", "16x/256", "16x/1024", "ideal 32x", "ffmpeg"))
    for path in args.files:
        rate, xs = channels(path)
        figures = [renderer_peak(args.render, path),
                   db(max(windowed_sinc(x, 256, 10.0) for x in xs)),
                   db(max(windowed_sinc(x, 1024, 12.0) for x in xs)),
                   db(max(ideal(x) for x in xs)),
                   ffmpeg_peak(path)]
        print("%-40s" % os.path.basename(path)[-40:] + "".join(" %+9.3f" % f for f in figures))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
