; The screens' input, which the save and load screens call with a3:call-far.
; A key held down repeats, and each repeat comes as a fresh press: sub 1
; passes over the key that opened the screen until it has been let go once.
; Sub 2 waits until a key or button pressed is let go. Words 905 to 907 pass
; what they need: 905 the press that opened the screen (0 for none), 906
; the events to wait for, 907 the event that came.
(a3:define-sub (1 0)                                ; sub 1: the next event
  (a3:label 1)                                      ; wait
  (a3:call-user-func 4000 (a3:idref-word 906) -1 0) ; for an event of the mask in word 906
  (a3:eval-noeffect (a3:assign-word 907 (a3:idref-reflag)))   ; word 907: its value
  (a3:eval (a3:bop-equal? (a3:idref-word 907) (a3:idref-word 905)))  ; the opening key pressed again (a repeat)?
  (a3:if 1)                                         ; passed over: wait again
  (a3:eval (a3:bop-equal? (a3:idref-word 907) (a3:bop-sub (a3:idref-word 905) 1)))  ; the opening key let go (its value less 1)?
  (a3:ifnot 2)                                      ; no: this is the event
  (a3:eval-noeffect (a3:assign-word 905 0))         ; yes: from now on that key counts as any other
  (a3:goto 1)                                       ; and wait again
  (a3:label 2))                                     ; the sub returns to its caller

(a3:define-sub (2 0)                                ; sub 2: the press in word 907 let go
  (a3:label 1)                                      ; wait
  (a3:call-user-func 4000 24576 -1 0)               ; for a key event (8192) or a mouse event (16384)
  (a3:eval (a3:bop-equal? (a3:idref-reflag) (a3:bop-sub (a3:idref-word 907) 1)))  ; its value less 1, for a key as for a button?
  (a3:ifnot 1))                                     ; no: wait on (the confirm input meanwhile is passed over)
