"""Writes a zip of a staged directory whose bytes depend on the files alone.

    sorted_zip.py ZIP ROOT TOP YEAR MONTH DAY HOUR MINUTE SECOND

puts every file under ROOT/TOP into ZIP as TOP/..., in the order of the
names' bytes, each with the time given and its mode (644 or 755, as the
staging left it), deflated; no directory member, owner or other time.
Exits non-zero, with Python's message, where a file cannot be read or ZIP
written."""
import os
import sys
import zipfile

out, root, top, *when = sys.argv[1:]
stamp = tuple(int(part) for part in when)
names = []
for directory, subdirectories, files in os.walk(os.path.join(root, top)):
    for name in files:
        names.append(os.path.relpath(os.path.join(directory, name), root))
names.sort(key=lambda name: name.encode())
with zipfile.ZipFile(out, "w") as archive:
    for name in names:
        path = os.path.join(root, name)
        member = zipfile.ZipInfo(name.replace(os.sep, "/"), stamp)
        member.create_system = 3  # Unix, so that the mode is kept
        member.external_attr = (os.stat(path).st_mode & 0o177777) << 16
        member.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as source:
            archive.writestr(member, source.read(), compresslevel=9)
