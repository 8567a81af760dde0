" Vim syntax file
" Language:	tarnkey key binding source (tarnkey.ini, *.tarnkey)
" See tarnkey(5).

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" Escapes: \e \n \r \b \t, one to three octal digits, a backslash before any
" other character, and ^ before any character.
syn match tarnkeyEscape /\\\o\{1,3}\|\\.\|\^./ contained

" A "#" starts a comment, except right after a backslash: the patterns of
" keys, texts and values take "\#" whole, so a comment is what follows them.
syn match tarnkeyComment /#.*$/ contained contains=@Spell
syn match tarnkeyLineComment /^\s*#.*$/ contains=@Spell

" Control lines are matched on their first characters, from the first column.
syn match tarnkeyControl /^#\%(line-edi\|comman\|en\|sto\).*$/

" The line-edit and variable sections run from their control line to the
" next one that selects another section. Outside them, as at the start of
" the file, the command section is current.
syn region tarnkeyLineEditSection matchgroup=tarnkeyControl start=/^#line-edi.*$/ end=/^\ze#\%(comman\|en\)/ contains=tarnkeyLineComment,tarnkeyControl,tarnkeyLineEditKey,tarnkeyLoneKey
syn region tarnkeyVariableSection matchgroup=tarnkeyControl start=/^#en.*$/ end=/^\ze#\%(line-edi\|comman\)/ contains=tarnkeyLineComment,tarnkeyControl,tarnkeyName,tarnkeyLoneName

" Binding lines: a key, an action name of the section's list, an extra text.
" A name that is in no list shows as an error.
syn match tarnkeyCommandKey /^\s*\%(\\.\|\^.\|[^ \t\\^#]\)\+/ contains=tarnkeyEscape nextgroup=tarnkeyBadAction,tarnkeyCommandAction,tarnkeyComment skipwhite
syn match tarnkeyLineEditKey /^\s*\%(\\.\|\^.\|[^ \t\\^#]\)\+/ contained contains=tarnkeyEscape nextgroup=tarnkeyBadAction,tarnkeyLineEditAction,tarnkeyComment skipwhite
syn match tarnkeyBadAction /[^ \t#]\+/ contained nextgroup=tarnkeyExtra,tarnkeyComment skipwhite
" command actions
syn match tarnkeyCommandAction /\%(back-bracket\|back-line\|back-line-force\|back-screen\|back-scroll\|back-search\|back-window\|debug\|display-flag\|display-option\|end\|examine\|first-cmd\|firstcmd\|flush-repaint\|forw-bracket\|forw-forever\|forw-line\|forw-line-force\|forw-screen\|forw-screen-force\|forw-scroll\|forw-search\|forw-window\|goto-end\|goto-line\|goto-mark\|help\|index-file\|invalid\|left-scroll\|next-file\|noaction\|percent\|pipe\|prev-file\|quit\|repaint\|repaint-flush\|repeat-search\|repeat-search-all\|reverse-search\|reverse-search-all\|right-scroll\|set-mark\|shell\|status\|toggle-flag\|toggle-option\|undo-hilite\|version\|visual\)\ze\%(\s\|#\|$\)/ contained nextgroup=tarnkeyExtra,tarnkeyComment skipwhite
" line-edit actions
syn match tarnkeyLineEditAction /\%(back-complete\|backspace\|delete\|down\|end\|expand\|forw-complete\|home\|insert\|invalid\|kill-line\|left\|literal\|right\|up\|word-backspace\|word-delete\|word-left\|word-right\)\ze\%(\s\|#\|$\)/ contained nextgroup=tarnkeyExtra,tarnkeyComment skipwhite
syn match tarnkeyExtra /[^#]\%(\\#\|[^#]\)*/ contained contains=tarnkeyEscape nextgroup=tarnkeyComment
" A key with no action after it, only blanks or a comment, is an error. It
" is defined after the keys, so that it wins where both match.
syn match tarnkeyLoneKey /^\s*\%(\%(\\.\|\^.\|[^ \t\\^#]\)\+\)\@>\ze\s*\%(#.*\)\=$/ contains=tarnkeyEscape nextgroup=tarnkeyComment skipwhite

" Variable lines: NAME=value.
syn match tarnkeyName /^\s*\%(\\.\|\^.\|[^ \t=\\^#]\)\+/ contained contains=tarnkeyEscape nextgroup=tarnkeyEquals skipwhite
syn match tarnkeyEquals /=/ contained nextgroup=tarnkeyValue skipwhite
syn match tarnkeyValue /\%(\\#\|[^#]\)\+/ contained contains=tarnkeyEscape nextgroup=tarnkeyComment
" A name that no "=" follows: the whole line is an error.
syn match tarnkeyLoneName /^\s*\%(\%(\\.\|\^.\|[^ \t=\\^#]\)\+\)\@>\%(\s*=\)\@!\%(\\#\|[^#]\)*/ contained contains=tarnkeyEscape nextgroup=tarnkeyComment

syn sync fromstart

hi def link tarnkeyControl        PreProc
hi def link tarnkeyComment        Comment
hi def link tarnkeyLineComment    Comment
hi def link tarnkeyEscape         SpecialChar
hi def link tarnkeyCommandKey     Identifier
hi def link tarnkeyLineEditKey    Identifier
hi def link tarnkeyCommandAction  Statement
hi def link tarnkeyLineEditAction Statement
hi def link tarnkeyBadAction      Error
hi def link tarnkeyLoneKey        Error
hi def link tarnkeyLoneName       Error
hi def link tarnkeyExtra          String
hi def link tarnkeyName           Identifier
hi def link tarnkeyEquals         Operator
hi def link tarnkeyValue          String

let b:current_syntax = "tarnkey"

let &cpo = s:cpo_save
unlet s:cpo_save
