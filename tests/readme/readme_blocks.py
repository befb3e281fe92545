#!/usr/bin/python3
"""Runs the command blocks of the README files as a reader pastes them.

Every command block (indented four spaces, or fenced as sh, bash or shell)
has a marker as the last line before it; a block without one fails:

  <!-- readme-block: built -->        shell commands run in a scratch folder
                                      whose build/bin/ and build/station/bin/
                                      hold the programs of the build given
  <!-- readme-block: serve -->        each line starts a program that serves
                                      ("port: PATH" first) until it is stopped
                                      with SIGTERM, or ends by itself
  <!-- readme-block: package -->      shell commands in a scratch folder whose
                                      build/station/ is the build given (all
                                      that ./scripts/run leaves); apt and sudo
                                      only check the package named, so nothing
                                      is installed on the machine
  <!-- readme-block: after-test -->   the builds by hand, run in the source
                                      tree once ./scripts/test has run there
  <!-- readme-block: skip REASON -->  not run here (hardware, the window, a
                                      Windows host, the full run itself)

A marker may add expect="TEXT": the block's output must hold TEXT.

  readme_blocks.py --build BUILD_DIR FILE...   the built, serve and package blocks
  readme_blocks.py --after-test ROOT FILE...   the after-test blocks, in ROOT

The last line printed is "README blocks: N passed, N failed".
"""
import argparse
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

KINDS = ("built", "serve", "package", "after-test", "skip")
MARKER = re.compile(r"^<!--\s*readme-block:\s*(\S+)(.*?)-->\s*$")
FENCE = re.compile(r"^(```+|~~~+)\s*(\S*)")


class Block:
    def __init__(self, path, line, text, marker):
        self.path = path
        self.line = line
        self.text = text
        self.kind = None
        self.expect = None
        self.error = None
        if marker is None:
            self.error = "no <!-- readme-block: KIND --> marker before the block"
            return
        m = MARKER.match(marker)
        if not marker.startswith("<!--"):
            self.error = "no <!-- readme-block: KIND --> marker before the block"
            return
        if not m or m.group(1) not in KINDS:
            self.error = "marker is not one of %s: %s" % (", ".join(KINDS), marker)
            return
        self.kind = m.group(1)
        expect = re.search(r'expect="([^"]*)"', m.group(2))
        self.expect = expect.group(1) if expect else None

    def where(self):
        return "%s:%d" % (self.path, self.line)


def blocks_of(path):
    """The command blocks of a Markdown file with the marker before each."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    previous = None  # the last non-blank line outside a block
    blank_before = True
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if fence:
            end = i + 1
            while end < len(lines) and not lines[end].startswith(fence.group(1)):
                end += 1
            if fence.group(2) in ("sh", "bash", "shell"):
                found.append(Block(path, i + 2, "\n".join(lines[i + 1:end]) + "\n", previous))
            previous, blank_before, i = lines[min(end, len(lines) - 1)], False, end + 1
            continue
        if blank_before and line.startswith("    ") and line.strip():
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            found.append(Block(path, start + 1, "\n".join(body) + "\n", previous))
            previous, blank_before = body[-1], False
            continue
        if line.strip():
            previous = line.strip()
            blank_before = False
        else:
            blank_before = True
        i += 1
    return found


def commands_of(text):
    """The block's commands, one per line, with continued lines joined."""
    commands, current = [], ""
    for line in text.split("\n"):
        if line.rstrip().endswith("\\"):
            current += line.rstrip()[:-1] + " "
            continue
        current += line
        if current.strip() and not current.strip().startswith("#"):
            commands.append(current.strip())
        current = ""
    return commands


def link(target, name):
    os.makedirs(os.path.dirname(name), exist_ok=True)
    os.symlink(target, name)


def run_script(text, cwd, timeout, env=None, echo=False):
    """Runs the block as one bash script that stops at the first failing
    command. Returns (status, output)."""
    script = "set -euo pipefail\n" + text
    proc = subprocess.Popen(["bash", "-c", script], cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True)
    output = []
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            output.append("(stopped after %d s)\n" % timeout)
            return -1, "".join(output)
        ready, _, _ = select.select([proc.stdout], [], [], min(left, 1.0))
        if ready:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                break
            text_chunk = chunk.decode("utf-8", "replace")
            output.append(text_chunk)
            if echo:
                sys.stdout.write(text_chunk)
                sys.stdout.flush()
    return proc.wait(), "".join(output)


def serve(command, cwd, env):
    """Starts one serving command; it must print its port (and stop cleanly
    on SIGTERM) or end by itself with status 0. Returns an error or None."""
    proc = subprocess.Popen(["bash", "-c", "exec " + command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True)
    output = b""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 0.2)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                break
            output += chunk
            if re.search(rb"^port: /", output, re.M):
                proc.send_signal(signal.SIGTERM)
                try:
                    status = proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
                    return "did not stop on SIGTERM: %s" % command
                if status != 0:
                    return "exited with %d after SIGTERM: %s\n%s" % (status, command, output.decode(errors="replace"))
                return None
        elif proc.poll() is not None:
            break
    try:
        proc.wait(timeout=max(0.1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return "printed no port within 20 s: %s\n%s" % (command, output.decode(errors="replace"))
    rest = proc.stdout.read()
    output += rest
    if proc.returncode != 0:
        return "exited with %d: %s\n%s" % (proc.returncode, command, output.decode(errors="replace"))
    return None


SHIMS = {
    # Installs nothing: checks that each package named is one.
    "apt": """#!/bin/sh
[ "$1" = install ] || { echo "apt: only install is run here" >&2; exit 1; }
shift
for deb in "$@"; do
  case "$deb" in -*) continue ;; esac
  dpkg-deb --info "$deb" >/dev/null || { echo "apt: $deb is not a package" >&2; exit 1; }
  echo "apt: would install $deb ($(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version))"
done
""",
    "sudo": """#!/bin/sh
exec "$@"
""",
}


SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def strays_in_source_tree(work):
    """The files a block made in its folder (a stand-in for the source tree a
    reader pastes it in) that git would show there as untracked: a README
    example must write only where git ignores it or into files it tracks."""
    made = []
    for top, dirs, files in os.walk(work):
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(top, d))]
        for name in files:
            made.append(os.path.relpath(os.path.join(top, name), work))
    if not made:
        return []
    tracked = set(subprocess.run(["git", "-C", SOURCE_ROOT, "ls-files", "--"] + made, capture_output=True,
                                 text=True).stdout.split("\n"))
    ignored = set(subprocess.run(["git", "-C", SOURCE_ROOT, "check-ignore", "--no-index", "--"] + made,
                                 capture_output=True, text=True).stdout.split("\n"))
    return sorted(p for p in made if p not in tracked and p not in ignored)


def run_block(block, build, root, scratch):
    """Returns an error text, or None when the block worked as written."""
    env = dict(os.environ)
    if block.kind in ("built", "serve"):
        work = tempfile.mkdtemp(dir=scratch)
        for bin_dir in ("build/bin", "build/station/bin"):
            link(os.path.join(build, "bin"), os.path.join(work, bin_dir))
        os.makedirs(os.path.join(work, "docs"))
        if block.kind == "serve":
            for command in commands_of(block.text):
                error = serve(command, work, env)
                if error:
                    return error
            return None
        status, output = run_script(block.text, work, 120, env)
        strays = strays_in_source_tree(work) if status == 0 else []
        if strays:
            return "writes into the source tree, where git would show it: %s" % ", ".join(strays[:5])
    elif block.kind == "package":
        work = tempfile.mkdtemp(dir=scratch)
        link(build, os.path.join(work, "build", "station"))
        shims = os.path.join(work, ".shims")
        os.makedirs(shims)
        for name, text in SHIMS.items():
            with open(os.path.join(shims, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(shims, name), 0o755)
        env["PATH"] = shims + os.pathsep + env["PATH"]
        status, output = run_script(block.text, work, 300, env)
    else:  # after-test
        status, output = run_script(block.text, root, 3600, env, echo=True)
    if status != 0:
        return "exited with %d\n%s" % (status, output[-4000:])
    if block.expect is not None and block.expect not in output:
        return "output lacks %r\n%s" % (block.expect, output[-4000:])
    return None


def main():
    parser = argparse.ArgumentParser()
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--build", help="the build folder whose programs the blocks run")
    mode.add_argument("--after-test", dest="root", help="the source tree ./scripts/test has run in")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    kinds = ("built", "serve", "package") if args.build else ("after-test",)

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="velmora_readme_") as scratch:
        for path in args.files:
            for block in blocks_of(path):
                if block.error:
                    print("FAIL %s: %s" % (block.where(), block.error))
                    failed += 1
                    continue
                if block.kind not in kinds:
                    continue
                print("run  %s (%s)" % (block.where(), block.kind), flush=True)
                error = run_block(block, os.path.abspath(args.build) if args.build else None,
                                  os.path.abspath(args.root) if args.root else None, scratch)
                if error:
                    print("FAIL %s: %s" % (block.where(), error))
                    failed += 1
                else:
                    print("ok   %s" % block.where())
                    passed += 1
    print("README blocks: %d passed, %d failed" % (passed, failed))
    return 1 if failed or passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
