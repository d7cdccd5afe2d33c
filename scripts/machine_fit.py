"""The machine schedule fitted to the pool of real runs, and judged on the
runs it was not fitted to.

  machine_fit.py fit [POOL]         writes sim/machine_fit.inc
  machine_fit.py judge SEEDS [POOL]  the held-out runs beside the seeds'
                                     lines (machine_calibration seeds)

The pool (bench/machine-pool.tsv, appended by scripts/calibrate.sh) holds
series of real runs. The fit takes every other run of each series but the
newest; the judgement takes the rest of those series, and the newest
series whole, a moment the fit never saw (with one series, its other runs
alone).

What the model draws, per load, each from the fitted runs' own figures
(an empirical distribution, each value widened by a kernel in the
logarithm so that the model's range reaches past the few runs it has):
  step   a scheduling point's cost during one run of a thread on a CPU:
         the stop's window over the scheduling points it spans
  late   a sleep ending past its deadline: the runner's 2 s sleeps
  pause  a timed wait ending past its deadline: the worker's page pauses
  wake   a thread woken by another waiting for its CPU: the console's
         catch of its stop (no clear cuts it short)
  start  a new thread's first step: a Print call to its job
  write  a page's write to its file: the page, less its scheduling points
  open   an input opened or an output created: half a job's setup (it
         opens one and creates one), less its scheduling points
"""
import collections
import math
import os
import statistics
import subprocess
import sys

FIGURES = ["late", "gap", "window", "caught", "late20", "start", "setup", "page", "wlate"]
LOADS = ["idle", "busy", "overloaded", "onecore"]
# The model's scheduling points in the stop's window and in a page, at one
# step's cost each: a seed's window and page over its step cost (every seed
# of the machine before the fit gave 64 us at 1.34 us a step: 48; a page 29
# us: 21).
WINDOW_STEPS = 48
PAGE_STEPS = 21
SETUP_STEPS = 8
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
POOL = os.path.join(ROOT, "bench", "machine-pool.tsv")
OUT = os.path.join(ROOT, "sim", "machine_fit.inc")


class Run:
    def __init__(self, fields):
        self.series, self.cpus, self.race, self.load, self.machine = fields[:5]
        self.kind, self.pages = fields[5], fields[6]
        self.figures = {}
        for name, value in zip(FIGURES, fields[7:7 + len(FIGURES)]):
            if value != "-":
                self.figures[name] = float(value)

    @property
    def traced(self):
        return self.machine == "real"


def read_pool(path):
    runs = []
    with open(path) as pool:
        for line in pool:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 7 + len(FIGURES):
                runs.append(Run(fields))
    return runs


def split(runs):
    """The fitted runs and the held-out ones."""
    series = sorted({run.series for run in runs})
    newest = series[-1] if len(series) > 1 else None
    fit, held = [], []
    seen = collections.Counter()
    for run in runs:
        if run.series == newest:
            held.append(run)
            continue
        group = (run.series, run.race, run.load, run.machine)
        (fit if seen[group] % 2 == 0 else held).append(run)
        seen[group] += 1
    return fit, held, [s for s in series if s != newest], newest


def spread(values):
    """A kernel's width in the logarithm: one and a half times Silverman's
    rule, so that the model reaches past the few runs it was fitted to as
    further runs do, from 0.1 to 0.35 (a figure of two modes, as one core's
    lates, keeps them apart)."""
    logs = [math.log(v) for v in values]
    if len(logs) < 2:
        return 0.2
    sd = statistics.stdev(logs)
    q = statistics.quantiles(logs, n=4)
    iqr = (q[2] - q[0]) / 1.34
    width = 1.5 * 0.9 * min(sd, iqr if iqr > 0 else sd) * len(logs) ** -0.2
    return min(max(width, 0.1), 0.35)


def tables(fit):
    by_load = collections.defaultdict(lambda: collections.defaultdict(list))
    for run in fit:
        if not run.traced:
            continue
        f, t = run.figures, by_load[run.load]
        if run.race == "whole" and "window" in f:
            t["step"].append(f["window"] * 1000 / WINDOW_STEPS)
        for name in ("late", "late20"):
            if name in f:
                t["late"].append(f[name] * 1000)
        if "wlate" in f:
            t["pause"].append(f["wlate"] * 1000)
        # The console's catch alone: no clear cuts it short, where the
        # whole run's catches are only those quicker than the window.
        if "caught" in f and run.race == "console":
            t["wake"].append(f["caught"] * 1000)
        if "start" in f:
            t["start"].append(f["start"] * 1000)
    for run in fit:
        if run.traced and "page" in run.figures and by_load[run.load]["step"]:
            step = statistics.median(by_load[run.load]["step"])
            by_load[run.load]["write"].append(run.figures["page"] * 1000 - PAGE_STEPS * step)
            if "setup" in run.figures:
                by_load[run.load]["open"].append(
                    (run.figures["setup"] * 1000 - SETUP_STEPS * step) / 2)
    return by_load


# Which table each figure is held to, and how a table moves to close the gap
# between the seeds' median of its figure and the fitted runs' median:
# "scale" multiplies its values, "shift" adds to them.
# A late, a pause's late, a catch and a start are drawn as they are and
# left as fitted: they are one draw each, and a median would move one of
# two modes (one core's lates) onto the other.
HELD = [("window", "step", "scale", 1.0), ("page", "write", "shift", 1.0),
        ("setup", "open", "shift", 0.5)]


def fitted_medians(fit):
    medians = collections.defaultdict(dict)
    for load in LOADS:
        for figure, _, _, _ in HELD:
            values = [r.figures[figure] for r in fit if r.load == load and r.traced
                      and figure in r.figures and not (figure == "caught" and r.race == "whole")]
            if values:
                medians[load][figure] = statistics.median(values)
    return medians


def seeds_medians(seeds):
    medians = collections.defaultdict(dict)
    for load in LOADS:
        for figure, _, _, _ in HELD:
            values = [s.figures[figure] for s in seeds if s.load == load and figure in s.figures
                      and not (figure == "caught" and s.race == "whole")]
            if values:
                medians[load][figure] = statistics.median(values)
    return medians


def write_inc(by_load, fit, held, fitted_series, newest):
    lines = [
        "// Made by scripts/machine_fit.py from bench/machine-pool.tsv: do not edit,",
        "// run `python3 scripts/machine_fit.py fit` again.",
        f"// Fitted to {len(fit)} real runs, every other one of the series "
        + ", ".join(fitted_series) + "; judged on the other "
        + f"{len(held)}" + (f", the series {newest} whole among them." if newest else "."),
        "// Each table: the values its draws start from, in ns, sorted, and the",
        "// width of the kernel that widens each, in the logarithm.",
    ]
    for load in LOADS:
        for name in ("step", "late", "pause", "wake", "start", "write", "open"):
            # At least 0.1 us: a kernel in the logarithm needs values above 0.
            values = sorted(max(100.0, v) for v in by_load[load][name])
            if not values:
                raise SystemExit(f"machine_fit: no fitted runs give the {load} load's {name}")
            ident = "kFit" + load.capitalize() + name.capitalize()
            body = ", ".join(str(int(round(v))) for v in values)
            lines.append(f"constexpr long long {ident}[] = {{{body}}};")
            lines.append(f"constexpr double {ident}Spread = {spread(values):.4f};")
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


def run_seeds(count, path):
    """The machine_calibration tool's seeds of both races, built from the
    tables just written, in parts over the CPUs."""
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build-bench"), "--target",
                    "machine_calibration"], check=True, stdout=subprocess.DEVNULL)
    tool = os.path.join(ROOT, "build-bench", "bench", "machine_calibration")
    parts = len(os.sched_getaffinity(0))
    each = max(1, count // parts)
    with open(path, "w") as out:
        for race in ("whole", "console"):
            jobs = [subprocess.Popen([tool, "seeds", os.path.join(ROOT, "samples"),
                                      str(1 + i * each), str(each)] +
                                     (["console"] if race == "console" else []),
                                     stdout=subprocess.PIPE, text=True) for i in range(parts)]
            for job in jobs:
                text, _ = job.communicate()
                if job.returncode != 0:
                    raise SystemExit("machine_fit: machine_calibration seeds failed")
                out.write("".join(race + "\t" + line + "\n" for line in text.splitlines()))


def read_seeds(path):
    seeds = []
    with open(path) as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 3 + len(FIGURES):
                seeds.append(Run(["-", "-", fields[0], load_of(fields[1])] + fields[1:]))
    return seeds


def write_fit(path, rounds=3, seeds=20000):
    """Fits the tables to the fitted runs, then moves each until the
    seeds' median of the figure it draws matches the runs': a figure is
    more than its table (a page's write is one part of the page), and
    the model's own steps make the rest."""
    runs = read_pool(path)
    fit, held, fitted_series, newest = split(runs)
    by_load = tables(fit)
    wanted = fitted_medians(fit)
    scratch = os.path.join(ROOT, "build-bench", "machine_fit_seeds.txt")
    for round_ in range(rounds):
        write_inc(by_load, fit, held, fitted_series, newest)
        run_seeds(seeds, scratch)
        got = seeds_medians(read_seeds(scratch))
        moves = []
        for load in LOADS:
            for figure, table, how, share in HELD:
                if figure not in wanted[load] or figure not in got[load]:
                    continue
                real, model = wanted[load][figure], got[load][figure]
                if how == "scale" and model > 0:
                    factor = real / model
                    by_load[load][table] = [v * factor for v in by_load[load][table]]
                else:
                    delta = (real - model) * 1000 * share
                    by_load[load][table] = [max(100.0, v + delta) for v in by_load[load][table]]
                moves.append(f"{load} {figure} {model:.0f}->{real:.0f}")
        print(f"machine_fit: round {round_ + 1}: " + ", ".join(moves), file=sys.stderr)
    write_inc(by_load, fit, held, fitted_series, newest)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build-bench"), "--target",
                    "machine_calibration"], check=True, stdout=subprocess.DEVNULL)
    print(f"machine_fit: {len(fit)} runs fitted, {len(held)} held out; wrote {OUT}")


def percentile(values, share):
    values = sorted(values)
    at = share * (len(values) - 1)
    low = int(math.floor(at))
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (at - low)


def load_of(machine):
    """The load a seed's machine ("idle,_15_CPUs", "one_core,_1_CPU") stands for."""
    kind = machine.split(",")[0]
    return "onecore" if kind == "one_core" else kind


def judge(seeds_path, path):
    runs = read_pool(path)
    _, held, _, newest = split(runs)
    seeds = read_seeds(seeds_path)
    failed = 0
    values_in = values_all = 0
    print("== held-out real runs beside the seeds of the matching machine")
    for race in ("whole", "console"):
        for load in LOADS:
            real = [r for r in held if r.race == race and r.load == load]
            model = [s for s in seeds if s.race == race and s.load == load]
            if not real or not model:
                continue
            # The classes, from the untraced runs (the program as it is run;
            # a trace's own work moves the race on one core): each series'
            # share, the range of the series widened 1.5 times either way,
            # and the seeds' share.
            every = [r for r in runs if r.race == race and r.load == load and not r.traced]
            by_series = collections.defaultdict(list)
            for r in every:
                by_series[r.series].append(r)
            classes = sorted({r.kind for r in every} | {s.kind for s in model})
            print(f"-- {race}, {load}: {len(real)} held-out runs, {len(model)} seeds")
            for kind in classes:
                shares = [sum(r.kind == kind for r in rs) / len(rs) for rs in by_series.values()]
                low, high = min(shares) / 1.5, min(1.0, max(shares) * 1.5)
                count = sum(r.kind == kind for r in real if not r.traced)
                share = sum(s.kind == kind for s in model) / len(model)
                judged = count >= 5
                inside = low <= share <= high
                verdict = ("inside" if inside else "OUTSIDE") if judged else "(fewer than 5: not judged)"
                failed += judged and not inside
                series = ", ".join(f"{100 * s:.1f}%" for s in shares)
                print(f"   class {kind:8} real {series:24} held-out {count:3}  "
                      f"range {100 * low:5.1f}-{100 * high:5.1f}%  seeds {100 * share:6.2f}%  {verdict}")
            for name in FIGURES:
                values = [r.figures[name] for r in real if name in r.figures]
                modelled = [s.figures[name] for s in model if name in s.figures]
                if not values or len(modelled) < 20:
                    continue
                p1, p99 = percentile(modelled, 0.01), percentile(modelled, 0.99)
                inside = sum(p1 <= v <= p99 for v in values)
                failed += inside != len(values)
                values_in += inside
                values_all += len(values)
                outside = sorted(v for v in values if not p1 <= v <= p99)
                print(f"   {name:7} {inside:3} of {len(values):3} inside the seeds' 1st-99th "
                      f"{p1:8.0f} to {p99:8.0f} us" +
                      (f"; outside: {', '.join(str(int(v)) for v in outside)}" if outside else ""))
    idle = [s for s in seeds if s.race == "whole" and s.load == "idle"]
    print(f"-- the idle machine's 4/2/3: {sum(s.pages == '4/2/3' for s in idle)} of {len(idle)} seeds")
    print(f"-- held-out figures inside the seeds' 1st-99th percentile: {values_in} of {values_all}"
          f" ({100 * values_in / max(1, values_all):.1f} %; a model that is the real runs' own"
          " distribution leaves 2 % outside)")
    print(f"== {failed} judgements outside" if failed else "== every judgement inside")
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "fit":
        write_fit(argv[2] if len(argv) > 2 else POOL)
        return 0
    if len(argv) >= 3 and argv[1] == "judge":
        return judge(argv[2], argv[3] if len(argv) > 3 else POOL)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
