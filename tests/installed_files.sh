# The files that an install puts under its prefix, as sorted paths: those
# of every install, and those of the language server and its editor files,
# where it is built. Sourced by the install tests.
installed_files="bin/tarnkey
bin/tarnkey-dump
share/bash-completion/completions/tarnkey
share/bash-completion/completions/tarnkey-dump
share/doc/tarnkey/README.md
share/doc/tarnkey/changelog
share/doc/tarnkey/copyright
share/doc/tarnkey/examples/tarnkey.ini
share/man/man1/tarnkey-dump.1
share/man/man1/tarnkey.1
share/man/man5/tarnkey.5
share/vim/vimfiles/compiler/tarnkey.vim
share/vim/vimfiles/ftdetect/tarnkey.vim
share/vim/vimfiles/ftplugin/tarnkey.vim
share/vim/vimfiles/syntax/tarnkey.vim
share/zsh/vendor-completions/_tarnkey"
server_files="bin/tarnkey-lsp
share/emacs/site-lisp/tarnkey-mode.el
share/man/man1/tarnkey-lsp.1
share/nvim/site/compiler/tarnkey.vim
share/nvim/site/ftdetect/tarnkey.vim
share/nvim/site/ftplugin/tarnkey.lua
share/nvim/site/ftplugin/tarnkey.vim
share/nvim/site/syntax/tarnkey.vim"
