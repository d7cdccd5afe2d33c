"""Shares of a swept seed's time, from `perf script -F ip,sym,dso` of a
sweep's run and `nm -S -l` of the sweep's program.

Each sample is charged to what the first frame of the project on its stack
belongs to (the program, the checks, the scheduler, the files kept in
memory, the fibers' switch), unless a frame below it is memory allocation
or the kernel, which are their own shares. A sample whose stack perf could
not unwind past a C library function (its formatting, its string search)
is told apart, and the program's share is given from without to with them. The program's own work and the
switches are what a seed cannot do without: the limit of a core's seeds a
second is the rate over their share.

Usage: python3 seed_profile.py PERF_SCRIPT_TEXT NM_TEXT PROGRAM_DSO
"""
import bisect
import re
import sys

ALLOCATION = re.compile(r"^(malloc|free|cfree|realloc|calloc|_int_malloc|_int_free|_int_realloc|"
                        r"malloc_consolidate|unlink_chunk|tcache_|__libc_malloc|__libc_free|"
                        r"operator new|operator delete|_Znwm|_ZdlPv|_Znam|_ZdaPv|_ZdlPvm|"
                        r"__GI___libc_malloc|__GI___libc_free|alloc_perturb|sysmalloc)")

# What each of the project's folders is, in the order they are matched.
FOLDERS = [
    ("/platform/fiber", "fiber switches"),
    ("/sim/testing/", "files kept in memory"),
    ("/sim/", "scheduler"),
    ("/tests/", "checks"),
    ("/service/", "program"),
    ("/text/", "program"),
    ("/runner/", "program"),
    ("/console/", "program"),
    ("/run/", "program"),
    ("/trace/", "program"),
    ("/platform/", "program"),
]


def functions(nm_text):
    starts, ends, files = [], [], []
    for line in nm_text.splitlines():
        parts = line.split()
        # address size type name [file:line]
        if len(parts) < 5 or parts[2] not in "tTwW":
            continue
        start, size = int(parts[0], 16), int(parts[1], 16)
        starts.append(start)
        ends.append(start + size)
        files.append(parts[-1].rsplit(":", 1)[0])
    order = sorted(range(len(starts)), key=starts.__getitem__)
    return [starts[i] for i in order], [ends[i] for i in order], [files[i] for i in order]


def folder_of(path):
    for part, name in FOLDERS:
        if part in path:
            return name
    return None


def main():
    perf_text, nm_text, program = sys.argv[1:4]
    starts, ends, files = functions(open(nm_text).read())
    shares = {}
    samples = 0
    for block in open(perf_text).read().split("\n\n"):
        frames = [line.strip() for line in block.splitlines() if line.strip()]
        if not frames:
            continue
        charged = None
        for frame in frames:
            match = re.match(r"([0-9a-f]+) (.*) \((.*)\)$", frame)
            if not match:
                continue
            ip, symbol, dso = int(match.group(1), 16), match.group(2), match.group(3)
            if dso == "[kernel.kallsyms]":
                charged = "system calls"
                break
            if ALLOCATION.match(symbol):
                charged = "memory allocation"
                break
            if not dso.endswith(program) or symbol.endswith("(inlined)"):
                continue
            at = bisect.bisect_right(starts, ip) - 1
            if at >= 0 and ip < ends[at]:
                folder = folder_of(files[at])
                if folder is not None:
                    charged = folder
                    break
        if charged is None:
            charged = "unattributed (a C library frame perf could not unwind)"
        samples += 1
        shares[charged] = shares.get(charged, 0) + 1
    for name, count in sorted(shares.items(), key=lambda item: -item[1]):
        print(f"  {100.0 * count / samples:5.1f} %  {name}")
    own = shares.get("program", 0) + shares.get("fiber switches", 0)
    unattributed = shares.get("unattributed (a C library frame perf could not unwind)", 0)
    print(f"  {samples} samples; the program's own work and the switches: "
          f"{100.0 * own / samples:.1f} % to {100.0 * (own + unattributed) / samples:.1f} %")


if __name__ == "__main__":
    main()
