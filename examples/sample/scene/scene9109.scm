; The screens' input, which the title and the system screens call far: a
; key held down repeats, and each repeat comes as a fresh press. Sub 1
; waits for the next event of the mask in word 910 and puts its value in
; word 911, passing over the key that opened the screen (its press in word
; 909, 0 for none) until that key has been let go once. Sub 2 waits until
; the press in word 911 is let go: its value less 1, for a key as for a
; button; everything else meanwhile, the confirm input too, is passed over.
(a3:define-sub (1 0)
  (a3:label 1)
  (a3:call-user-func 4000 (a3:idref-word 910) -1 0)
  (a3:eval-noeffect (a3:assign-word 911 (a3:idref-reflag)))
  (a3:eval (a3:bop-equal? (a3:idref-word 911) (a3:idref-word 909)))
  (a3:if 1)
  (a3:eval (a3:bop-equal? (a3:idref-word 911) (a3:bop-sub (a3:idref-word 909) 1)))
  (a3:ifnot 2)
  (a3:eval-noeffect (a3:assign-word 909 0))
  (a3:goto 1)
  (a3:label 2))

(a3:define-sub (2 0)
  (a3:label 1)
  (a3:call-user-func 4000 24576 -1 0)
  (a3:eval (a3:bop-equal? (a3:idref-reflag) (a3:bop-sub (a3:idref-word 911) 1)))
  (a3:ifnot 1))
