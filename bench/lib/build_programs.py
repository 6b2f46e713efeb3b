"""Builds the programs a benchmark needs into its build directory, with the
benchmarks turned on there (a build made by scripts/run has them off)."""

import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def build_programs(build, *targets):
    configure = ["cmake", "-S", ROOT, "-B", build, "-DPELLAMOR_BUILD_BENCHMARKS=ON"]
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        configure += ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
    for command in (configure, ["cmake", "--build", build, "-j2", "--target", *targets]):
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed:\n{done.stderr[-2000:]}")
