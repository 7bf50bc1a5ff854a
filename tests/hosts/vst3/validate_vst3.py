#!/usr/bin/env python3
"""Checks the VST3 bundle's own metadata (moduleinfo.json): the maker, web address and mail a host
shows. The VST3 fields hold the plain mail address; only the LV2 metadata spells it as a mailto: URI.
The expected strings are written here, not taken from the build, so a changed setting shows up."""
import argparse
import glob
import json
import os
import re
import sys

VENDOR = "Ostrand Audio"
URL = "https://ostrand-audio.example/"
EMAIL = "support@ostrand-audio.example"

parser = argparse.ArgumentParser()
parser.add_argument("--bundle", required=True, help="the built .vst3 bundle")
args = parser.parse_args()

found = glob.glob(os.path.join(args.bundle, "**", "moduleinfo.json"), recursive=True)
if len(found) != 1:
    sys.exit(f"expected one moduleinfo.json in {args.bundle}, found {found}")

# The SDK writes JSON5: a comma may follow the last member of an object or list.
with open(found[0], encoding="utf-8") as f:
    info = json.loads(re.sub(r",(\s*[}\]])", r"\1", f.read()))

problems = []
factory = info.get("Factory Info", {})
for key, expected in (("Vendor", VENDOR), ("URL", URL), ("E-Mail", EMAIL)):
    value = factory.get(key)
    print(f"Factory Info {key}: {value!r}")
    if value != expected:
        problems.append(f"Factory Info {key} is {value!r}, expected {expected!r}")

classes = info.get("Classes", [])
if not classes:
    problems.append("moduleinfo.json lists no classes")
for c in classes:
    if c.get("Vendor") != VENDOR:
        problems.append(f"class {c.get('Name')!r} ({c.get('Category')}) has vendor {c.get('Vendor')!r}, expected {VENDOR!r}")

if problems:
    sys.exit("\n".join(problems))
