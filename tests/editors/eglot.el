;;; eglot.el --- Emacs and eglot with tarnkey-lsp, in batch  -*- lexical-binding: t -*-
;; Opens $TARNKEY_SOURCE in the installed tarnkey-mode, lets eglot start
;; the server, waits for flymake's diagnostics and writes them to
;; $TARNKEY_OUT as "LINE:COLUMN SEVERITY MESSAGE", the column in bytes from 1.
(require 'eglot)
(require 'tarnkey-mode)
(setq eglot-sync-connect t)
(find-file (getenv "TARNKEY_SOURCE"))
(with-temp-file (getenv "TARNKEY_OUT")
  (insert (format "mode %s\n" (with-current-buffer (get-file-buffer (getenv "TARNKEY_SOURCE"))
                                major-mode))))
(with-current-buffer (get-file-buffer (getenv "TARNKEY_SOURCE"))
  (eglot-ensure)
  ;; eglot-ensure starts the session after the command loop's turn, which
  ;; a batch run has none of.
  (run-hooks 'post-command-hook)
  (let ((deadline (+ (float-time) 20)))
    (while (and (null (flymake-diagnostics)) (< (float-time) deadline))
      (accept-process-output nil 0.05)))
  (let ((lines '()))
    (dolist (d (flymake-diagnostics))
      (let* ((beg (flymake-diagnostic-beg d))
             (line (line-number-at-pos beg))
             (column (1+ (- (position-bytes beg)
                            (position-bytes (save-excursion (goto-char beg)
                                                            (line-beginning-position))))))
             (severity (if (eq (flymake-diagnostic-type d) 'eglot-error) "error" "warning"))
             (text (flymake-diagnostic-text d)))
        ;; Eglot puts the source and the code before the text:
        ;; "tarnkey [unknown-action]: text"; the test wants both.
        (push (list line column severity
                    (replace-regexp-in-string "\\`tarnkey \\[[-a-z0-9]+\\]: " "" text))
              lines)))
    (setq lines (sort lines (lambda (a b) (or (< (car a) (car b))
                                              (and (= (car a) (car b)) (< (cadr a) (cadr b)))))))
    (with-temp-buffer
      (dolist (l lines) (insert (format "%d:%d %s %s\n" (nth 0 l) (nth 1 l) (nth 2 l) (nth 3 l))))
      (append-to-file (point-min) (point-max) (getenv "TARNKEY_OUT"))))
  (ignore-errors (eglot-shutdown (eglot-current-server))))
(kill-emacs 0)
