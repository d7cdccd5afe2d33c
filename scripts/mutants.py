#!/usr/bin/env python3
"""One-line mutants of the files named, and which of them the checks miss.

Draws mutants by a fixed seed (a relational or arithmetic operator swapped,
&& and || swapped, a condition negated, a constant off by one, a statement
or a break removed, a returned truth value changed), applies each in turn
to a copy of the working tree built once, and runs the unit tests and the
sweep with a time limit of three times their run on the tree unchanged. A
mutant the build refuses is skipped; one that every check passes survives
and is printed with its line and change, unless scripts/mutants-equivalent.txt
names it as equivalent (no behaviour a user can see changes), with why.

A developer's tool, run by hand on what a change touched:
    scripts/mutants.sh service/*.cc text/*.cc
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EQUIVALENT = os.path.join(ROOT, "scripts", "mutants-equivalent.txt")

RELATIONAL = [(" == ", " != "), (" != ", " == "), (" < ", " <= "), (" <= ", " < "),
              (" > ", " >= "), (" >= ", " > "), (" < ", " > "), (" > ", " < ")]
ARITHMETIC = [(" + ", " - "), (" - ", " + "), (" * ", " / "), ("++", "--"), ("--", "++"),
              (" += ", " -= "), (" -= ", " += ")]
LOGICAL = [(" && ", " || "), (" || ", " && ")]
TRUTH = [("return true;", "return false;"), ("return false;", "return true;"),
         (" true", " false"), (" false", " true")]


def in_string(line, at):
    """Whether column `at` of `line` lies inside a string or character literal."""
    quote = None
    i = 0
    while i < at:
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        i += 1
    return quote is not None


def code_part(line):
    """The line without a trailing // comment."""
    at = line.find("//")
    while at >= 0 and in_string(line, at):
        at = line.find("//", at + 1)
    return line if at < 0 else line[:at]


def matching_paren(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def mutants_of_line(line):
    """Every one-line mutant of `line`: (kind, new line)."""
    stripped = line.strip()
    if (not stripped or stripped.startswith(("//", "#", "*", "/*")) or
            stripped.startswith(("static_assert", "constexpr char", "const char"))):
        return []
    code = code_part(line)
    found = []

    def swaps(kind, pairs):
        for old, new in pairs:
            start = 0
            while True:
                at = code.find(old, start)
                if at < 0:
                    break
                start = at + 1
                if in_string(code, at):
                    continue
                found.append((kind, line[:at] + new + line[at + len(old):]))

    swaps("relational", RELATIONAL)
    swaps("arithmetic", ARITHMETIC)
    swaps("logical", LOGICAL)
    swaps("truth", TRUTH)
    for keyword in ("if (", "while ("):
        at = code.find(keyword)
        if at >= 0 and not in_string(code, at):
            open_at = at + len(keyword) - 1
            close = matching_paren(code, open_at)
            if close > 0:
                found.append(("negation", line[:open_at + 1] + "!(" +
                              line[open_at + 1:close] + ")" + line[close:]))
    for match in re.finditer(r"(?<![\w.])(\d+)(?![\w.])", code):
        if in_string(code, match.start()):
            continue
        value = int(match.group(1))
        for changed in (value + 1, value - 1):
            if changed < 0:
                continue
            found.append(("constant",
                          line[:match.start()] + str(changed) + line[match.end():]))
    if (stripped.endswith(";") and not stripped.startswith(("return", "case", "default", "}")) and
            "{" not in stripped):
        indent = line[:len(line) - len(line.lstrip())]
        found.append(("removal", indent + "/* removed */\n"))
    if stripped.startswith("return ") and stripped.endswith(";") and "true" not in stripped \
            and "false" not in stripped and stripped != "return;":
        value = stripped[len("return "):-1]
        indent = line[:len(line) - len(line.lstrip())]
        found.append(("return", indent + "return !(" + value + ");\n"))
    return found


def draw(files, seed, most):
    mutants = []
    for path in files:
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            lines = source.readlines()
        for number, line in enumerate(lines, 1):
            for kind, new in mutants_of_line(line):
                if new != line:
                    mutants.append((path, number, kind, line, new))
    random.Random(seed).shuffle(mutants)
    return mutants[:most] if most else mutants


def survivors_of(log):
    """The survivors a run of this tool printed, drawn again from where their lines stand."""
    mutants = []
    pattern = re.compile(r"^SURVIVED\s+(\S+):(\d+) (\w+): (.*?)  ->  (.*)$")
    with open(log, encoding="utf-8") as told:
        for entry in told:
            match = pattern.match(entry.rstrip("\n"))
            if not match:
                continue
            path, number, kind, old, new = match.groups()
            with open(os.path.join(ROOT, path), encoding="utf-8") as source:
                lines = source.readlines()
            at = [i for i, text in enumerate(lines) if text.strip() == old]
            if not at:
                print("mutants: %s:%s no longer holds %s" % (path, number, old))
                continue
            at.sort(key=lambda i: abs(i - (int(number) - 1)))
            line = lines[at[0]]
            indent = line[:len(line) - len(line.lstrip())]
            mutants.append((path, at[0] + 1, kind, line, indent + new + "\n"))
    return mutants


def read_equivalents():
    equivalents = {}
    if not os.path.exists(EQUIVALENT):
        return equivalents
    with open(EQUIVALENT, encoding="utf-8") as listed:
        for entry in listed:
            if not entry.strip() or entry.startswith("#"):
                continue
            fields = entry.rstrip("\n").split("\t")
            if len(fields) != 5:
                sys.exit("mutants: %s: not five tab-separated fields: %s" % (EQUIVALENT, entry))
            path, before, original, mutant, why = fields
            equivalents[(path, before.strip(), original.strip(), mutant.strip())] = why
    return equivalents


def line_before(path, number):
    """The last line with text before line `number` of `path`, trimmed."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as source:
        lines = source.readlines()
    for line in reversed(lines[:number - 1]):
        if line.strip():
            return line.strip()
    return ""


def equivalent(equivalents, path, number, line, new):
    """Why the mutant is equivalent, or None."""
    for before in (line_before(path, number), "*"):
        why = equivalents.get((path, before, line.strip(), new.strip()))
        if why is not None:
            return why
    return None


def run(command, cwd, limit):
    """True when `command` passes within `limit` seconds."""
    try:
        return subprocess.run(command, cwd=cwd, shell=True, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=limit).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def checks(jobs):
    sweep = "build/tests/printsim_sweep"
    # The programs' tests mostly wait in real time: twice the share of cores.
    return " && ".join([
        "ctest --test-dir build -j %d --timeout 300" % (2 * jobs),
        "%s --seeds 500 --schedule both" % sweep,
        "%s --seeds 300 --schedule both --faults" % sweep,
        # An older tree has no workload to run.
        "{ ! %s --list | grep -q '^workload ' || { %s --scenario workload --schedule walk "
        "--seeds 4000 && %s --scenario workload --schedule machine --seeds 2000; }; }" %
        (sweep, sweep, sweep),
    ])


def make_tree(where, jobs, commit):
    if commit:
        subprocess.run("git -C %s archive %s | tar -C %s -xf -" % (ROOT, commit, where),
                       shell=True, check=True)
    else:
        subprocess.run("tar --exclude='./build*' --exclude=./.git -C %s -cf - . | tar -C %s -xf -" %
                       (ROOT, where), shell=True, check=True)
    # With clang, the thread-safety analysis refuses a mutant that drops a
    # lock, as the locks stage does.
    clang = shutil.which("clang++") is not None
    safety = " -DCMAKE_CXX_COMPILER=clang++ -DPRINTSIM_THREAD_SAFETY=ON" if clang else ""
    subprocess.run("cmake --preset default%s >/dev/null && cmake --build build -j %d >/dev/null" %
                   (safety, jobs), cwd=where, shell=True, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*", help="the sources to mutate, from the project's root")
    parser.add_argument("--again", metavar="LOG", default="",
                        help="checks again only the survivors a run printed into LOG")
    parser.add_argument("--seed", type=int, default=1, help="draws the mutants (default 1)")
    parser.add_argument("--most", type=int, default=0, help="at most this many mutants (default all)")
    parser.add_argument("--trees", type=int, default=3, help="copies built and checked side by side")
    parser.add_argument("--list", action="store_true", help="lists the mutants drawn, runs nothing")
    parser.add_argument("--from", dest="commit", default="",
                        help="checks a commit's tree instead of the working tree, each mutant "
                             "applied where its line stands there (a score before a change)")
    options = parser.parse_args()
    files = [os.path.relpath(os.path.abspath(f), ROOT) for f in options.files]
    if options.again:
        mutants = survivors_of(options.again)
        files = sorted({mutant[0] for mutant in mutants})
    elif files:
        mutants = draw(files, options.seed, options.most)
    else:
        parser.error("name the files to mutate, or --again LOG")
    if options.list:
        for path, number, kind, line, new in mutants:
            print("%s:%d %s: %s -> %s" % (path, number, kind, line.strip(), new.strip()))
        return 0
    equivalents = read_equivalents()
    jobs = max(1, os.cpu_count() // options.trees)
    work = tempfile.mkdtemp(prefix="printsim-mutants-")
    trees = [os.path.join(work, "tree%d" % i) for i in range(options.trees)]
    print("mutants: %d drawn from %s (seed %d); building %d trees in %s" %
          (len(mutants), " ".join(files), options.seed, len(trees), work), flush=True)
    for tree in trees:
        os.makedirs(tree)
        make_tree(tree, os.cpu_count(), options.commit)
    began = time.time()
    if not run(checks(jobs), trees[0], 3600):
        sys.exit("mutants: the checks fail on the tree unchanged; nothing to learn from mutants")
    limit = 3 * (time.time() - began)
    print("mutants: the checks pass unchanged in %.0f s; a mutant's limit is %.0f s" %
          (limit / 3, limit), flush=True)
    results = {}
    lock = threading.Lock()

    def work_on(tree, share):
        for index in share:
            path, number, kind, line, new = mutants[index]
            where = "%s:%d %s: %s  ->  %s" % (path, number, kind, line.strip(), new.strip())
            why = equivalent(equivalents, path, number, line, new)
            if why is not None:
                verdict = "equivalent (%s)" % why
            else:
                target = os.path.join(tree, path)
                with open(target, encoding="utf-8") as source:
                    original = source.readlines()
                # Where the line stands in this tree: another commit's may
                # have moved it, or not have it.
                at = [i for i, text in enumerate(original) if text == line]
                at.sort(key=lambda i: abs(i - (number - 1)))
                changed = list(original)
                if at:
                    changed[at[0]] = new
                    with open(target, "w", encoding="utf-8") as out:
                        out.writelines(changed)
                built = bool(at) and run("cmake --build build -j %d" % jobs, tree, 900)
                if not at:
                    verdict = "absent"
                elif not built:
                    verdict = "unbuilt"
                elif run(checks(jobs), tree, limit):
                    verdict = "SURVIVED"
                else:
                    verdict = "killed"
                with open(target, "w", encoding="utf-8") as out:
                    out.writelines(original)
            with lock:
                results[index] = verdict
                print("%-8s %s" % (verdict.split(" ")[0], where), flush=True)

    threads = [threading.Thread(target=work_on, args=(tree, range(i, len(mutants), len(trees))))
               for i, tree in enumerate(trees)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    shutil.rmtree(work, ignore_errors=True)
    counts = {}
    for verdict in results.values():
        counts[verdict.split(" ")[0]] = counts.get(verdict.split(" ")[0], 0) + 1
    killed = counts.get("killed", 0)
    survived = counts.get("SURVIVED", 0)
    print("\nmutants: %d killed, %d survived, %d equivalent, %d unbuilt, %d absent; score %d/%d" %
          (killed, survived, counts.get("equivalent", 0), counts.get("unbuilt", 0),
           counts.get("absent", 0), killed, killed + survived))
    for index in sorted(results):
        if results[index] == "SURVIVED":
            path, number, kind, line, new = mutants[index]
            print("  survived %s:%d %s: %s  ->  %s" % (path, number, kind, line.strip(), new.strip()))
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
