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
    ;; A variable line of the #env section: NAME=value.
    ("^[ \t]*\\([A-Za-z_][A-Za-z0-9_]*\\)=" 1 font-lock-variable-name-face)
    ;; A binding line: the key, then the action word.
    ("^[ \t]*\\([^ \t\n#]\\(?:\\\\.\\|[^ \t\n]\\)*\\)[ \t]+\\([a-z][a-z-]*\\)"
     (1 font-lock-constant-face) (2 font-lock-function-name-face)))
  "What `tarnkey-mode' highlights.")

;;;###autoload
(define-derived-mode tarnkey-mode prog-mode "tarnkey"
  "Major mode for tarnkey key binding sources."
  (setq-local comment-start "# ")
  (setq-local comment-start-skip "#+[ \t]*")
  (setq-local font-lock-defaults '(tarnkey-mode-font-lock-keywords t)))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\(?:/tarnkey\\.ini\\|\\.tarnkey\\)\\'" . tarnkey-mode))

;;;###autoload
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(tarnkey-mode "tarnkey-lsp")))

(provide 'tarnkey-mode)

;;; tarnkey-mode.el ends here
