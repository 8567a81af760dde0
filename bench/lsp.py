#!/usr/bin/env python3
"""The language server's speed and memory against the compiler's own run.

  bench/lsp.py TARNKEY TARNKEY-LSP

1. One-character edits of examples/tarnkey.ini: the time from a didChange
   to the answer of a hover sent after it, which the server gives once it
   has checked the change and published its diagnostics where they
   changed, against a whole `tarnkey -c -W` run of the same file (which
   pays a process start): <= 0.1.
2. 1,000 one-character edits of a source of 10,000 lines: each edit's time
   against a `tarnkey -c -W` run of that source: <= 2.
3. The server's peak memory against 4 times its documents and 8 MiB: <= 1.
4. A burst of 30 one-character edits of a 20 MB source, written at once,
   against one such edit: the time to the answer of a hover after the
   last <= 3.
5. Each request of the example (formatting, definition, references,
   highlights, inlay hints, semantic tokens whole and as a delta) against
   a `tarnkey -c -W` run of it: <= 0.1.
Medians; the spread after them. Exits 1 if a target is missed.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

tarnkey, server = sys.argv[1], sys.argv[2]
failed = False


def verdict(name, value, target):
    global failed
    met = value <= target
    failed |= not met
    print(f"{name:<52} {value:8.3f}   target <= {target}   {'met' if met else 'MISSED'}")


class Session:
    def __init__(self):
        self.process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.request("initialize", {"capabilities": {}})
        self.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        self.version = 1

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        length = 0
        while (line := self.process.stdout.readline()) != b"\r\n":
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        self.send({"jsonrpc": "2.0", "id": 1, "method": method, "params": params})
        while "id" not in (answer := self.receive()):
            pass
        return answer

    def diagnostics(self):
        while (message := self.receive()).get("method") != "textDocument/publishDiagnostics":
            pass
        return message

    def open(self, uri, text):
        self.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": uri, "languageId": "tarnkey", "version": 1, "text": text}}})
        self.diagnostics()

    def change(self, uri, line, character, end, text):
        self.version += 1
        body = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": self.version},
            "contentChanges": [{"range": {"start": {"line": line, "character": character},
                                          "end": {"line": line, "character": end}},
                                "text": text}]}}).encode()
        return b"Content-Length: %d\r\n\r\n" % len(body) + body

    def edit(self, uri, line, character, end, text):
        """Seconds from the change to its diagnostics."""
        return self.burst(uri, [(line, character, end, text)])

    def burst(self, uri, edits):
        """Seconds from changes written at once to the answer of a hover after
        them: the server checks the text as it stands before it answers a
        request (and publishes the diagnostics only where they changed)."""
        changes = b"".join(self.change(uri, *edit) for edit in edits)
        hover = json.dumps({"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {
            "textDocument": {"uri": uri}, "position": {"line": 0, "character": 0}}}).encode()
        start = time.perf_counter()
        self.process.stdin.write(changes + b"Content-Length: %d\r\n\r\n" % len(hover) + hover)
        self.process.stdin.flush()
        while self.receive().get("id") != 2:
            pass
        return time.perf_counter() - start

    def peak_kib(self):
        """The most memory that the server has held, from the kernel."""
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        self.request("shutdown", None)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.process.wait()


def compile_seconds(path, runs):
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        subprocess.run([tarnkey, "-c", "-W", path], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times[1:])


def edits(session, uri, text, count):
    """A character typed at the end of a comment line and taken away again."""
    lines = text.split("\n")
    comments = [i for i, line in enumerate(lines) if line.startswith("#") and len(line) > 8]
    times = []
    for n in range(count):
        line = comments[(n // 2) % len(comments)]
        end = len(lines[line])
        if n % 2 == 0:
            times.append(session.edit(uri, line, end, end, "x"))
        else:
            times.append(session.edit(uri, line, end, end + 1, ""))
    return times


def measure(name, path, text, count, target):
    session = Session()
    uri = "file://" + path
    session.open(uri, text)
    times = edits(session, uri, text, count)
    session.close()
    run = compile_seconds(path, 41)
    edit = statistics.median(times)
    print(f"   {name}: an edit {edit * 1e6:.0f} us (median of {count}; "
          f"{min(times) * 1e6:.0f} to {max(times) * 1e6:.0f}), tarnkey -c -W {run * 1e6:.0f} us")
    verdict(f"an edit checked / tarnkey -c -W, {name}", edit / run, target)


example = os.path.join(os.path.dirname(__file__), "..", "examples", "tarnkey.ini")
with open(example, encoding="utf-8") as f:
    example_text = f.read()
print("== 1. one-character edits of the example source")
measure("example", os.path.abspath(example), example_text, 400, 0.1)

print("== 5. each request of the example")
session = Session()
uri = "file://" + os.path.abspath(example)
session.open(uri, example_text)
document = {"textDocument": {"uri": uri}}
at = dict(document, position={"line": 20, "character": 0})
whole = {"start": {"line": 0, "character": 0}, "end": {"line": 10000, "character": 0}}
tokens = session.request("textDocument/semanticTokens/full", document)["result"]
requests = [
    ("textDocument/formatting", dict(document, options={"tabSize": 8, "insertSpaces": True})),
    ("textDocument/rangeFormatting",
     dict(document, range=whole, options={"tabSize": 8, "insertSpaces": True})),
    ("textDocument/definition", at),
    ("textDocument/references", dict(at, context={"includeDeclaration": True})),
    ("textDocument/documentHighlight", at),
    ("textDocument/inlayHint", dict(document, range=whole)),
    ("textDocument/semanticTokens/full", document),
    ("textDocument/semanticTokens/full/delta", dict(document, previousResultId="none")),
]
run = compile_seconds(os.path.abspath(example), 41)
for method, params in requests:
    times = []
    for _ in range(201):
        start = time.perf_counter()
        session.request(method, params)
        times.append(time.perf_counter() - start)
    one = statistics.median(times[1:])
    verdict(f"{method.split('/', 1)[1]} / tarnkey -c -W", one / run, 0.1)
session.close()

print("== 2. 1,000 edits of a source of 10,000 lines")
with tempfile.TemporaryDirectory() as work:
    big = os.path.join(work, "big.ini")
    comment = "# a comment line that explains the binding below it, as people write\n"
    lines = example_text.count("\n")
    big_text = example_text + comment * (10000 - lines)
    with open(big, "w", encoding="utf-8") as f:
        f.write(big_text)
    measure("10,000 lines", big, big_text, 1000, 2.0)

    print("== 3. memory")
    session = Session()
    session.open("file://" + big, big_text)
    edits(session, "file://" + big, big_text, 100)
    peak = session.peak_kib() * 1024
    session.close()
    limit = 4 * len(big_text.encode()) + 8 * 1024 * 1024
    print(f"   peak {peak // 1024} KiB, documents {len(big_text.encode()) // 1024} KiB")
    verdict("peak memory / (4 x documents + 8 MiB)", peak / limit, 1.0)

    print("== 4. a burst of 30 edits of a source of 20 MB")
    huge_text = example_text + comment * (20_000_000 // len(comment))
    session = Session()
    uri = "file://" + os.path.join(work, "huge.ini")
    session.open(uri, huge_text)
    line = example_text.count("\n") + 5
    end = len(comment) - 1
    ones, bursts = [], []
    for n in range(9):
        ones.append(session.edit(uri, line, end, end, "x"))
        ones.append(session.edit(uri, line, end, end + 1, ""))
        bursts.append(session.burst(uri, [(line, end + i, end + i, "x") for i in range(30)]))
        session.edit(uri, line, end, end + 30, "")
    session.close()
    one, burst = statistics.median(ones), statistics.median(bursts)
    print(f"   one edit {one * 1e3:.1f} ms, a burst of 30 {burst * 1e3:.1f} ms (medians of "
          f"{len(ones)} and {len(bursts)})")
    verdict("a burst of 30 edits / one edit, 20 MB", burst / one, 3.0)
sys.exit(1 if failed else 0)
