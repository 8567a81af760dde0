" tarnkey key binding sources. tarnkey.ini would otherwise be taken for a
" DOS ini file, so the file type is set, not only suggested.
au BufRead,BufNewFile tarnkey.ini,*.tarnkey set filetype=tarnkey
