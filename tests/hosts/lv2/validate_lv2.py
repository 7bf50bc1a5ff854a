#!/usr/bin/env python3
"""Validates the LV2 bundle's metadata against the installed LV2 specifications.

JUCE's generated metadata carries a known number of validator errors (parameters described with
port properties, the unnamed program); the test fails if that number grows."""
import argparse
import glob
import os
import re
import subprocess
import sys

KNOWN_JUCE_ERRORS = 19

parser = argparse.ArgumentParser()
parser.add_argument("--bundle", required=True)
args = parser.parse_args()

ttl = sorted(os.path.basename(p) for p in glob.glob(os.path.join(args.bundle, "*.ttl")))
if not ttl:
    sys.exit(f"no .ttl files in {args.bundle}")

# lv2_validate splits its arguments on spaces, so run it from inside the bundle with bare names.
result = subprocess.run(["lv2_validate", *ttl], cwd=args.bundle, capture_output=True, text=True, timeout=120)
output = result.stdout + result.stderr
match = re.search(r"Found (\d+) errors", output)
if not match:
    sys.exit("unexpected validator output:\n" + output)

errors = int(match.group(1))
print(f"lv2_validate: {errors} errors (JUCE's own: {KNOWN_JUCE_ERRORS})")
if errors > KNOWN_JUCE_ERRORS:
    print(output)
    sys.exit(1)
