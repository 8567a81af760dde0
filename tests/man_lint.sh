#!/usr/bin/env bash
# The manual pages are clean under groff's and mandoc's strictest checks.
# Exits 77 (skipped) when a checker is not installed.
set -u
cd "${1:-$(dirname "$0")/../man}"
for tool in groff mandoc; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
status=0
for page in tarnkey.1 tarnkey-dump.1 tarnkey-lsp.1 tarnkey.5; do
  out=$( { groff -man -ww -z "$page"; mandoc -T lint -W all "$page"; } 2>&1) || status=1
  if [ -n "$out" ]; then
    printf '%s:\n%s\n' "$page" "$out"
    status=1
  fi
done
[ $status -eq 0 ] && echo "4 pages clean"
exit $status
