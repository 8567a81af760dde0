;;; eglot.el --- Emacs and eglot with tarnkey-lsp, in batch  -*- lexical-binding: t -*-
;; Opens $TARNKEY_SOURCE in the installed tarnkey-mode, lets eglot start
;; the server, waits for flymake's diagnostics and writes them to
;; $TARNKEY_OUT as "LINE:COLUMN SEVERITY MESSAGE", the column in bytes from
;; 1. Then, each line labelled: the faces of a few constructs, completion
;; after a bare "#", the diagnostics after the source is written under
;; another name and edited, and those of a source with a byte-order mark.
(require 'eglot)
(require 'tarnkey-mode)
(setq eglot-sync-connect t)

(defun tarnkey-test-say (text)
  (with-temp-buffer
    (insert text "\n")
    (append-to-file (point-min) (point-max) (getenv "TARNKEY_OUT"))))

(defun tarnkey-test-wait (done)
  "Reads the server's messages until DONE returns true, or 20 seconds."
  (let ((deadline (+ (float-time) 20)))
    (while (and (not (funcall done)) (< (float-time) deadline))
      (accept-process-output nil 0.05))))

(defun tarnkey-test-message-p (text)
  (seq-some (lambda (d) (string-search text (flymake-diagnostic-text d))) (flymake-diagnostics)))

(defun tarnkey-test-findings (label)
  "Writes flymake's diagnostics of the buffer, sorted by place, each after LABEL."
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
    (dolist (l lines)
      (tarnkey-test-say (format "%s%d:%d %s %s" label (nth 0 l) (nth 1 l) (nth 2 l) (nth 3 l))))))

(defun tarnkey-test-open (file)
  "Visits FILE with eglot's session, and waits for its first diagnostics."
  (find-file file)
  (eglot-ensure)
  ;; eglot-ensure starts the session after the command loop's turn, which
  ;; a batch run has none of.
  (run-hooks 'post-command-hook)
  (tarnkey-test-wait #'flymake-diagnostics))

(with-temp-file (getenv "TARNKEY_OUT"))
(tarnkey-test-open (getenv "TARNKEY_SOURCE"))
(tarnkey-test-say (format "mode %s" major-mode))
(tarnkey-test-findings "")

;; The faces of a key of escaped blanks and its action, and of a variable
;; line written with blanks around its "=".
(with-temp-buffer
  (tarnkey-mode)
  (insert "\\ \\ noaction\nEDITOR = vim\n")
  (font-lock-ensure)
  (dolist (at '(("key" . 1) ("action" . 6) ("variable" . 15)))
    (tarnkey-test-say (format "face %s %s" (car at) (get-text-property (cdr at) 'face)))))

;; Completion after a bare "#" on a new line writes nothing of its own;
;; after "#co" it writes the control word.
(goto-char (point-max))
(insert "#")
(completion-at-point)
(tarnkey-test-say (format "completed '%s'" (buffer-substring (line-beginning-position) (point))))
(insert "co")
(completion-at-point)
(tarnkey-test-say (format "completed '%s'" (buffer-substring (line-beginning-position) (point))))
(delete-region (line-beginning-position) (line-end-position))

;; Written under another name, and edited: the new error is seen.
(write-file (expand-file-name "renamed.tarnkey" (file-name-directory (getenv "TARNKEY_SOURCE"))))
(goto-char (point-min))
(forward-line 1)
(insert "x hlep\n")
;; Eglot sends changes when Emacs has been idle a while, which a batch run
;; never is.
(eglot--signal-textDocument/didChange)
(tarnkey-test-wait (lambda () (tarnkey-test-message-p "'hlep'")))
(save-buffer)
(tarnkey-test-findings "renamed ")

;; A source with a byte-order mark, which Emacs does not send.
(tarnkey-test-open (expand-file-name "bom.tarnkey" (file-name-directory (getenv "TARNKEY_SOURCE"))))
(tarnkey-test-findings "bom ")
(ignore-errors (eglot-shutdown (eglot-current-server)))
(kill-emacs 0)
