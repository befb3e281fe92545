#!/usr/bin/env python3
"""A page's own names stay in its own files.

Every folder under protocols/ but common/ is a page. Its names are the
controls and counters its *Controls.h declares. Outside the page's own files
no source of the station, the simulator, the benchmarks or the fuzzers may
name them in code, nor select a tab by its number: the page's own files are
protocols/PAGE/, sim/PAGE/, its form (ui/forms/<tab control>.ui), its fuzz
targets fuzz/fuzz_PAGE_* and its benchmarks bench/bench_PAGE_* and
bench/PAGE_*; its registration in station/PageTable.cpp names its entry, not
its controls. No other page's files name its send routines either (the
RoutineOptions names of protocols/PAGE/), not even in a string; those of
protocols/common/ are for every page. Tests may drive any page, but choose
it by its name: a test that picks a tab by its number breaks when a page is
registered. Documentation may name anything.

The files are read from the disk (build folders and hidden ones left out),
so a page not yet added to git is checked as it will be.

  page_names.py SOURCE_DIR
"""
import os
import re
import sys

root = sys.argv[1]


def source_files():
    """Every file under root but hidden folders and build folders."""
    found = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build")
                         and not os.path.isfile(os.path.join(folder, d, "CMakeCache.txt")))
        rel = os.path.relpath(folder, root)
        for name in sorted(names):
            found.append(name if rel == "." else f"{rel}/{name}".replace(os.sep, "/"))
    return found


files = source_files()


def read(path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
        return handle.read()


def code_of(path, text):
    """The text without its comments, so prose may name a control."""
    if re.search(r"\.(cpp|h|in)$", path):
        return re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    if re.search(r"(\.sh|\.py|\.cmake|CMakeLists\.txt)$", path) or "/" not in path and not path.endswith(".md"):
        return re.sub(r"(^|\s)#[^\n]*", " ", text)
    return text


pages = sorted(d for d in os.listdir(os.path.join(root, "protocols"))
               if d != "common" and os.path.isfile(os.path.join(root, "protocols", d, "CMakeLists.txt")))
declaration = re.compile(r"VELMORA_(?:PAGE_)?CONTROL\((\w+)|CounterPair\s+(\w+)")
scanned = [f for f in files if not f.startswith(("tests/", "docs/")) and not f.endswith((".md", ".png"))]
codes = {f: code_of(f, read(f)) for f in scanned}

faults = []
for page in pages:
    names = set()
    for f in files:
        if f.startswith(f"protocols/{page}/") and f.endswith("Controls.h"):
            names |= {a or b for a, b in declaration.findall(read(f))} - {"name"}
    if not names:
        faults.append(f"{page}: protocols/{page}/ declares no controls in a *Controls.h")
        continue
    # The tab control is the one the page's form is named after.
    forms = {f"ui/forms/{n[0].upper()}{n[1:]}.ui" for n in names if n.startswith("ts")}
    own = (f"protocols/{page}/", f"sim/{page}/", f"fuzz/fuzz_{page}_", f"bench/bench_{page}_", f"bench/{page}_")
    pattern = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) + r")\b")
    for f, code in codes.items():
        if f.startswith(own) or f in forms:
            continue
        hits = sorted(set(pattern.findall(code)))
        if hits:
            faults.append(f"{f} names the {page} page's {', '.join(hits)}")

# A page's send routines, by the names its RoutineOptions give them.
routine_name = re.compile(r'\.name\s*=\s*"(\w+)"')
routines = {}
for page in pages:
    for f in files:
        if f.startswith(f"protocols/{page}/") and f.endswith(".cpp"):
            for name in routine_name.findall(read(f)):
                routines[name] = page
for name, page in sorted(routines.items()):
    word = re.compile(r"\b" + re.escape(name) + r"\b")
    for other in pages:
        if other == page:
            continue
        for f in files:
            if f.startswith(f"protocols/{other}/") and re.search(r"\.(cpp|h)$", f) and word.search(code_of(f, read(f))):
                faults.append(f"{f} names the {page} page's routine {name}")

# A tab chosen by its number assumes the order of registration, in the
# station and in the tests alike.
# The window's tab row (a QTabWidget named tabs or pclPage) counts too.
by_number = re.compile(r'"tab:\d|\b(?:selectPageByOperator|setActivePage|pageForTab|choosePage)\((?:[^()]*,\s*)?\d'
                       r'|\b(?:tabs|pclPage)\w*\s*(?:->|\.)\s*setCurrentIndex\(\s*\d')
tests = [f for f in files if f.startswith("tests/") and re.search(r"\.(cpp|h|sh|py)$", f)
         and f != "tests/meta/page_names.py"]
for f in sorted(set(scanned) | set(tests)):
    code = codes[f] if f in codes else code_of(f, read(f))
    if by_number.search(code) or re.search(r"\btab:\d", code) and f.endswith(".sh"):
        faults.append(f"{f} selects a tab by its number")

for fault in faults:
    print("FAIL:", fault)
if faults:
    sys.exit(1)
print(f"{len(pages)} pages: their names stay in their own files")
