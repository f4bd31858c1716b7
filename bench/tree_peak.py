"""Runs a command and prints "seconds peak_kb" for its whole process tree.

/usr/bin/time reports the peak of the largest single process, so a program
whose helper process holds memory at the same time as itself looks smaller
than it is. Here the resident memory of every process under the command is
summed while it runs, sampled every few milliseconds; the peak is that sum's
maximum, and never less than the largest single process's own peak (which
catches a short-lived process the samples missed).

    tree_peak.py OUTFILE COMMAND [ARG...]
The line goes to OUTFILE; the command's input and output are the caller's,
and its exit status is passed on.
"""
import os
import resource
import subprocess
import sys
import time

INTERVAL = 0.005


def children(pid):
    found = []
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                found.extend(int(c) for c in f.read().split())
    except OSError:
        pass
    return found


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_rss(root):
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += rss_kb(pid)
        todo.extend(children(pid))
    return total


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: tree_peak.py OUTFILE COMMAND [ARG...]")
    start = time.monotonic()
    process = subprocess.Popen(sys.argv[2:])
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_rss(process.pid))
        time.sleep(INTERVAL)
    seconds = time.monotonic() - start
    single = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    with open(sys.argv[1], "w") as out:
        print(f"{seconds:.3f} {max(peak, single)}", file=out)
    sys.exit(process.returncode if process.returncode >= 0 else 128 - process.returncode)


if __name__ == "__main__":
    main()
