#!/usr/bin/env python3
"""The floor of the import workbook benchmark: openpyxl with read_only=True visiting every value
of the first sheet, on a file written by the benchmark. Prints the best time of N runs and the
peak resident memory of this process: python3 openpyxl_floor.py FILE [RUNS]"""
import resource
import sys
import time

import openpyxl


def read_all(path):
    book = openpyxl.load_workbook(path, read_only=True)
    count = 0
    for row in book.worksheets[0].iter_rows(values_only=True):
        for value in row:
            count += value is not None
    book.close()
    return count


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        values = read_all(path)
        times.append(time.perf_counter() - start)
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"openpyxl {path}: {min(times) * 1000:.1f} ms (best of {runs}), {values} values, peak RSS {peak_mb:.0f} MiB")
    print("runs_ms " + " ".join(f"{t * 1000:.3f}" for t in times))


if __name__ == "__main__":
    main()
