; The erase-window screen (system screen 5: Space or the right button let
; go in the story): the story window is hidden until the next click or
; key, and the story waits on as it was.
; The window comes back when that click or key is let go, not when it is
; pressed: the right button and Space let go in the story would hide the
; window again, and the left button and Return pressed are also the
; confirm input, which would turn the page; this screen's waits pass both
; over (scenario 9109 holds the waits). Space and the right button are let
; go by the time this screen runs: no key is passed over.
(a3:define-set (0 0)
  (a3:call-user-func 2021 0)
  ; Key events (8192) and mouse events (16384). A key is 65536 + 4 x its
  ; code, plus 1 for a press; a mouse event ends in its action, 2 for a
  ; button pressed and 1 for a button let go.
  (a3:eval-noeffect (a3:assign-word 909 0))
  (a3:eval-noeffect (a3:assign-word 910 24576))
  (a3:label 1)
  (a3:call-far 9109 1)
  (a3:eval (a3:three-op (a3:bop-less? (a3:idref-word 911) 131072)
                        (a3:bop-bit-and (a3:idref-word 911) 1)
                        (a3:bop-equal? (a3:bop-bit-and (a3:idref-word 911) 15) 2)))
  (a3:ifnot 1)
  (a3:call-far 9109 2)
  (a3:call-user-func 2021 1)
  (a3:call-user-func 6002 -1 0))
