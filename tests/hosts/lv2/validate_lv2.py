#!/usr/bin/env python3
"""Validates the LV2 bundle's metadata against the installed LV2 specifications, checks the
plug-in's class and its maintainer's homepage and mail, and checks that it offers hosts no preset
that is blank or does nothing.

JUCE's generated metadata carries a known number of validator errors (parameters described with
port properties); the test fails if that number grows."""
import argparse
import glob
import os
import re
import subprocess
import sys

KNOWN_JUCE_ERRORS = 17

parser = argparse.ArgumentParser()
parser.add_argument("--bundle", required=True)
parser.add_argument("--uri", required=True)
args = parser.parse_args()

# Written here, not taken from the build, so a changed setting shows up.
HOMEPAGE = "https://ostrand-audio.example/"
MAILBOX = "mailto:support@ostrand-audio.example"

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


def triples(name):
    """The file's statements as (subject, predicate, object) in N-Triples spelling."""
    path = os.path.join(args.bundle, name)
    text = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", path, "file://" + path],
                          capture_output=True, text=True, check=True, timeout=60).stdout
    for line in text.splitlines():
        match = re.match(r"^(\S+) (\S+) (.*) \.$", line.strip())
        if match:
            # Blank node names are only unique within one file.
            yield tuple(f"_:{name}.{term[2:]}" if term.startswith("_:") else term for term in match.groups())


RDF_TYPE = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>"
RDFS_LABEL = "<http://www.w3.org/2000/01/rdf-schema#label>"
PSET_PRESET = "<http://lv2plug.in/ns/ext/presets#Preset>"
STATE_STATE = "<http://lv2plug.in/ns/ext/state#state>"

statements = [t for name in ttl for t in triples(name)]
presets = sorted({s for s, p, o in statements if p == RDF_TYPE and o == PSET_PRESET})
problems = []
for preset in presets:
    labels = [o for s, p, o in statements if s == preset and p == RDFS_LABEL]
    if not labels or any(re.fullmatch(r'"\s*"(@\S+|\^\^\S+)?', label) for label in labels):
        problems.append(f"{preset} has a blank name")
    # A preset that only selects one of JUCE's programs does nothing: our programs hold no settings.
    states = {o for s, p, o in statements if s == preset and p == STATE_STATE}
    keys = {p for s, p, o in statements if s in states}
    if keys and all(key.endswith("Program>") for key in keys):
        problems.append(f"{preset} only selects a program, which changes nothing")

print(f"presets offered to LV2 hosts: {len(presets)}")

# Hosts file the plug-in by its class and show its maintainer's homepage and mail (a mailto: URI).
LV2_DISTORTION = "<http://lv2plug.in/ns/lv2core#DistortionPlugin>"
DOAP_MAINTAINER = "<http://usefulinc.com/ns/doap#maintainer>"
FOAF = "http://xmlns.com/foaf/0.1/"
plugin = f"<{args.uri}>"
classes = sorted({o for s, p, o in statements if s == plugin and p == RDF_TYPE})
if LV2_DISTORTION not in classes:
    problems.append(f"the plug-in's classes are {classes}, not lv2:DistortionPlugin")
maintainers = {o for s, p, o in statements if s == plugin and p == DOAP_MAINTAINER}
for key, expected in (("homepage", f"<{HOMEPAGE}>"), ("mbox", f"<{MAILBOX}>")):
    found = sorted({o for s, p, o in statements if s in maintainers and p == f"<{FOAF}{key}>"})
    print(f"maintainer foaf:{key}: {found}")
    if found != [expected]:
        problems.append(f"maintainer foaf:{key} is {found}, expected {expected}")

if problems:
    sys.exit("\n".join(problems))
