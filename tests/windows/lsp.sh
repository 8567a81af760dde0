#!/usr/bin/env bash
# The Windows language server under Wine, over pipes as an editor starts
# it: a session of the protocol written to its standard input, and what it
# writes on standard output the same bytes as the Linux build's server
# writes (a text-mode stream would turn each LF into CR LF and break every
# Content-Length).
#
#   lsp.sh TARNKEY-LSP.EXE WINE-PREFIX REFERENCE-TARNKEY-LSP
#
# Exits 77 (skipped) where Wine cannot start or there is no reference.
set -u
exe=$1 prefix=$2 reference=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$reference" ] || { echo "no Linux build's tarnkey-lsp to compare with"; exit 77; }
"$here/wine.sh" "$prefix" "$exe" -V >/dev/null 2>"$work/start"
[ $? -eq 77 ] && { cat "$work/start" >&2; exit 77; }

export LC_ALL=C  # lengths in bytes
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
uri='"file:///C:/Users/jo/tarnkey.ini"'
doc="{\"uri\":$uri}"
text='q quit\r\n\tcl\u00e9\ud83d\ude00 qiut\r\n\\x1b[A back-line\r\n#line-edit\r\n\\e[A up\r\n'
{
  frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
  frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
  frame "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":$uri,\"languageId\":\"tarnkey\",\"version\":1,\"text\":\"$text\"}}}"
  frame "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":{\"uri\":$uri,\"version\":2},\"contentChanges\":[{\"range\":{\"start\":{\"line\":1,\"character\":8},\"end\":{\"line\":1,\"character\":10}},\"text\":\"ui\"}]}}"
  frame "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"textDocument/hover\",\"params\":{\"textDocument\":$doc,\"position\":{\"line\":4,\"character\":1}}}"
  frame "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"textDocument/codeAction\",\"params\":{\"textDocument\":$doc,\"range\":{\"start\":{\"line\":2,\"character\":0},\"end\":{\"line\":2,\"character\":1}},\"context\":{\"diagnostics\":[]}}}"
  frame "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"textDocument/documentSymbol\",\"params\":{\"textDocument\":$doc}}"
  frame '{"jsonrpc":"2.0","id":5,"method":"shutdown"}'
  frame '{"jsonrpc":"2.0","method":"exit"}'
} >"$work/session"

"$reference" <"$work/session" >"$work/want" 2>"$work/want.err"
want_status=$?
"$here/wine.sh" "$prefix" "$exe" <"$work/session" | cat >"$work/got"
status=${PIPESTATUS[0]}
failed=0
if [ "$status" -ne 0 ] || [ "$want_status" -ne 0 ]; then
  echo "status $status under Wine, $want_status on Linux" >&2
  failed=1
fi
if ! cmp -s "$work/want" "$work/got"; then
  echo "the Windows server wrote other bytes than the Linux one:" >&2
  diff <(tr '\r' '~' <"$work/want") <(tr '\r' '~' <"$work/got") >&2
  failed=1
fi
[ $failed -eq 0 ] && echo "the Windows server speaks the protocol byte for byte as the Linux one"
exit $failed
