#!/usr/bin/python3
"""Sky plot and signal-to-noise over time of a GnDecoder record file, as a PNG.

    skyplot.py FILE --out PLOT.png [--title TITLE] [--signal C1C]

The tracks come from gndecoder.positions() (azimuth and elevation of every satellite at every
epoch), the signal-to-noise values from gndecoder.observations(), one line per satellite.
Positions without a direction (NaN: RINEX and RTCM 3 carry none) and epochs without a time
(NaT) are left out, and the script says how many satellites that leaves without a track.
"""

import argparse
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.dates  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import gndecoder  # noqa: E402


def known_directions(positions):
    """The rows with a direction, and the satellites that have none at all."""
    known = positions.dropna(subset=["elevation", "azimuth"])
    missing = sorted(set(positions["sv"].astype(str)) - set(known["sv"].astype(str)))
    return known, missing


def sky_plot(axes, positions):
    axes.set_theta_zero_location("N")
    axes.set_theta_direction(-1)
    axes.set_rlim(0, 90)
    axes.set_yticks([30, 60, 90], labels=["60°", "30°", "0°"])
    axes.set_rlabel_position(200)
    for sv, track in positions.groupby("sv", observed=True):
        colour = "tab:blue" if sv.startswith("G") else "tab:red"
        theta = np.radians(track["azimuth"].to_numpy())
        radius = 90.0 - track["elevation"].to_numpy()
        axes.plot(theta, radius, color=colour, linewidth=1)
        axes.annotate(sv, (theta[-1], radius[-1]), fontsize=7)
    axes.set_title("Sky plot (blue GPS, red GLONASS)", fontsize=10)


def snr_plot(axes, observations, signal, smoothing):
    chosen = observations[(observations["signal"] == signal) & observations["time"].notna()]
    for sv, series in chosen.groupby("sv", observed=True):
        colour = "tab:blue" if sv.startswith("G") else "tab:red"
        snr = series.set_index("time")["snr"].rolling(f"{smoothing}s").mean()
        axes.plot(snr.index, snr.to_numpy(), color=colour, linewidth=0.8)
    axes.xaxis.set_major_formatter(matplotlib.dates.DateFormatter("%H:%M"))
    axes.set_ylabel(f"{signal} signal-to-noise (dB-Hz, {smoothing} s mean)")
    axes.set_xlabel("GPS time")
    axes.grid(True, linewidth=0.3)
    axes.set_title("Signal-to-noise over time", fontsize=10)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", help="a GnDecoder record file")
    parser.add_argument("--out", required=True, help="the PNG to write")
    parser.add_argument("--title", default=None)
    parser.add_argument("--signal", default="C1C", help="the signal whose SNR is drawn")
    parser.add_argument("--smoothing", type=int, default=60,
                        help="seconds of the moving mean of the SNR lines")
    options = parser.parse_args(argv)

    try:
        positions = gndecoder.positions(options.file)
        observations = gndecoder.observations(options.file)
    except (OSError, gndecoder.RecordError) as error:
        print(f"skyplot: {error}", file=sys.stderr)
        return 1

    known, missing = known_directions(positions)
    left_out = ""
    if missing:
        satellites = "1 satellite" if len(missing) == 1 else f"{len(missing)} satellites"
        left_out = f"{satellites} without elevation/azimuth left out"
    figure = plt.figure(figsize=(11, 4.6), dpi=80)
    sky = figure.add_subplot(1, 2, 1, projection="polar")
    sky_plot(sky, known)
    if left_out:
        sky.text(0.5, -0.12, left_out, transform=sky.transAxes, ha="center", fontsize=8)
    snr_plot(figure.add_subplot(1, 2, 2), observations, options.signal, options.smoothing)
    figure.suptitle(options.title or options.file)
    figure.tight_layout()
    figure.savefig(options.out)
    print(f"{options.out}: {positions['sv'].nunique()} satellites, "
          f"{observations['time'].nunique()} epochs")
    if left_out:
        print(f"skyplot: {left_out}: {', '.join(missing)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
