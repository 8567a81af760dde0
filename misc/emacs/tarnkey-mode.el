;;; tarnkey-mode.el --- Major mode for tarnkey key binding sources  -*- lexical-binding: t -*-

;; Keywords: languages
;; URL: see tarnkey-lsp(1)

;;; Commentary:

;; Highlights tarnkey key binding sources (tarnkey.ini, *.tarnkey): the
;; control lines, comments, keys, actions and variables.  Where eglot is
;; loaded, it knows to check the source as it is typed with the language
;; server tarnkey-lsp: M-x eglot, or (add-hook 'tarnkey-mode-hook
;; #'eglot-ensure).  tarnkey(5) describes the language.

;;; Code:

(defvar tarnkey-mode-font-lock-keywords
  `(;; A control line: a control word without its last character starts it.
    ("^\\(#\\(?:line-edi\\|comman\\|en\\|sto\\)[a-z]*\\).*$" 1 font-lock-keyword-face)
    ;; A comment: a "#" at the start of the text, or after the text where
    ;; no backslash comes just before it.
    ("\\(?:^[ \t]*\\|[^\\\\]\\)\\(#.*\\)$" 1 font-lock-comment-face)
    ;; A variable line of the #env section: NAME=value, or NAME = value.
    ("^[ \t]*\\([A-Za-z_][A-Za-z0-9_]*\\)[ \t]*=" 1 font-lock-variable-name-face)
    ;; A binding line: the key, whose escapes may be blanks (\\ and a blank), then
    ;; the action word.
    ("^[ \t]*\\(\\(?:\\\\.\\|[^ \t\n#\\\\]\\)\\(?:\\\\.\\|[^ \t\n]\\)*\\)[ \t]+\\([a-z][a-z-]*\\)"
     (1 font-lock-constant-face) (2 font-lock-function-name-face)))
  "What `tarnkey-mode' highlights.")

(defvar-local tarnkey--checked-name nil
  "The file name under which the language server knows the buffer.")

(defun tarnkey--open-under-new-name ()
  "Has eglot's server check the buffer under its new file name.
Eglot 1.9 goes on sending the changes of a buffer that `write-file' or
`set-visited-file-name' renamed under the new name, of a document that the
server was never given, which it then cannot check."
  (when (and (bound-and-true-p eglot--managed-mode)
             (fboundp 'eglot--signal-textDocument/didOpen)
             (fboundp 'eglot--signal-textDocument/didClose)
             tarnkey--checked-name buffer-file-name
             (not (equal tarnkey--checked-name buffer-file-name)))
    (let ((buffer-file-name tarnkey--checked-name))
      (eglot--signal-textDocument/didClose))
    (eglot--signal-textDocument/didOpen))
  (setq tarnkey--checked-name buffer-file-name))

;;;###autoload
(define-derived-mode tarnkey-mode prog-mode "tarnkey"
  "Major mode for tarnkey key binding sources."
  (setq-local comment-start "# ")
  (setq-local comment-start-skip "#+[ \t]*")
  (setq-local font-lock-defaults '(tarnkey-mode-font-lock-keywords t))
  (setq tarnkey--checked-name buffer-file-name)
  (add-hook 'after-set-visited-file-name-hook #'tarnkey--open-under-new-name nil t))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\(?:/tarnkey\\.ini\\|\\.tarnkey\\)\\'" . tarnkey-mode))

;;;###autoload
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(tarnkey-mode "tarnkey-lsp")))

(provide 'tarnkey-mode)

;;; tarnkey-mode.el ends here
