#!/usr/bin/env python3
"""Whole-process window benchmark: time from exec to the first painted frame, and resident memory
of all of a program's processes (UI, web and network processes) once idle, for the application
and for a bare WebKitGTK window loading an empty page from a custom scheme, measured alternately
in the same run.

    python3 bench/window/window_startup.py [--build build] [--runs 7] [--idle 5]

Needs an X display (run it under xvfb-run -a -s "-screen 0 1920x1080x24"). Reports, never fails.
"""
import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

PAGE_SIZE_KB = os.sysconf("SC_PAGE_SIZE") // 1024


def descendants(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except OSError:
            continue
    found, frontier = [root], [root]
    while frontier:
        parent = frontier.pop()
        children = [pid for pid, ppid in parents.items() if ppid == parent]
        found += children
        frontier += children
    return found


def memory_kb(pids):
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss += int(line.split()[1])
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            continue
    return rss, pss


def wait_gone(pids, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not any(os.path.exists(f"/proc/{pid}") for pid in pids):
            return
        time.sleep(0.05)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def run_once(command, env, idle):
    start_ms = time.time() * 1000
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    report = None
    buffer = b""
    deadline = time.time() + 60
    while report is None and time.time() < deadline and process.poll() is None:
        ready, _, _ = select.select([process.stdout], [], [], 0.5)
        if not ready:
            continue
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        buffer += chunk
        for line in buffer.split(b"\n"):
            if line.startswith(b"tavrel-bench-paint "):
                report = json.loads(line.split(b" ", 1)[1])
    result = None
    if report is not None:
        first_frame = report["origin"] + report["frame"] - start_ms
        fcp = report["paints"].get("first-contentful-paint")
        time.sleep(idle)
        pids = descendants(process.pid)
        rss, pss = memory_kb(pids)
        result = {
            "first_frame_ms": first_frame,
            "first_contentful_paint_ms": None if fcp is None else report["origin"] + fcp - start_ms,
            "rss_kb": rss,
            "pss_kb": pss,
            "processes": len(pids),
        }
    pids = descendants(process.pid)
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    wait_gone(pids, 10)
    return result


def summary(name, results):
    def median(key):
        values = [r[key] for r in results if r.get(key) is not None]
        return statistics.median(values) if values else None

    return {
        "program": name,
        "runs": len(results),
        "first_frame_ms": median("first_frame_ms"),
        "first_contentful_paint_ms": median("first_contentful_paint_ms"),
        "idle_rss_mb": (median("rss_kb") or 0) / 1024,
        "idle_pss_mb": (median("pss_kb") or 0) / 1024,
        "processes": median("processes"),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=5.0)
    args = parser.parse_args()

    app = os.path.abspath(os.path.join(args.build, "tavrel-orvanta"))
    bare = os.path.abspath(os.path.join(args.build, "tavrel-bare-window"))
    home = tempfile.mkdtemp(prefix="tavrel-bench-")
    env = dict(os.environ)
    env.update({
        "TAVREL_BENCH_FIRST_PAINT": "1",
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        "ASAN_OPTIONS": "detect_leaks=0",
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_STATE_HOME": os.path.join(home, "state"),
    })
    programs = [("bare WebKitGTK window", [bare]), ("tavrel-orvanta", [app])]
    results = {name: [] for name, _ in programs}
    try:
        for name, command in programs:  # warm-up: first start creates the data folders
            run_once(command, env, 0.5)
        for _ in range(args.runs):
            for name, command in programs:
                result = run_once(command, env, args.idle)
                if result is not None:
                    results[name].append(result)
    finally:
        shutil.rmtree(home, ignore_errors=True)

    rows = [summary(name, results[name]) for name, _ in programs]
    print(f"{'program':<24}{'runs':>5}{'first frame ms':>16}{'first content ms':>18}{'idle RSS MB':>13}{'idle PSS MB':>13}{'procs':>7}")
    for row in rows:
        fcp = "-" if row["first_contentful_paint_ms"] is None else f"{row['first_contentful_paint_ms']:.0f}"
        frame = "-" if row["first_frame_ms"] is None else f"{row['first_frame_ms']:.0f}"
        print(f"{row['program']:<24}{row['runs']:>5}{frame:>16}{fcp:>18}{row['idle_rss_mb']:>13.1f}{row['idle_pss_mb']:>13.1f}{row['processes'] or 0:>7}")
    bare_row, app_row = rows
    if bare_row["first_frame_ms"] and app_row["first_frame_ms"]:
        print(f"first frame ratio (application / bare): {app_row['first_frame_ms'] / bare_row['first_frame_ms']:.2f}")
    print(json.dumps(rows))


if __name__ == "__main__":
    main()
