" Vim filetype plugin file
" Language:	tarnkey key binding source (tarnkey.ini, *.tarnkey)
" See tarnkey(5). :make checks the file with tarnkey.

if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:# commentstring=#\ %s
compiler tarnkey

let b:undo_ftplugin = "setlocal comments< commentstring< makeprg< errorformat<"
