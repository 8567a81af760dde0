" Vim compiler file
" Compiler:	tarnkey, checking a key binding source (tarnkey -c -W)
" See tarnkey(1). :make checks the current file and fills the quickfix list
" with the errors and warnings, at their line and column.

if exists("current_compiler")
  finish
endif
let current_compiler = "tarnkey"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=tarnkey\ -c\ -W\ %:S
" Each message is FILE:LINE:COLUMN: error|warning: TEXT; the echoed line,
" the caret line and the closing line are left out.
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,%f:%l:%c:\ %tarning:\ %m,%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
