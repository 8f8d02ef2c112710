; The erase-window screen (system screen 5: Space or the right button let
; go in the story): the story window is hidden until the next click or
; key, and the story waits on as it was.
; The window comes back when that click or key is let go, not when it is
; pressed: the right button and Space let go in the story would hide the
; window again, and the left button and Return pressed are also the
; confirm input, which would turn the page; this screen's waits pass both
; over. Word 900 is the event.
(a3:define-set (0 0)
  (a3:call-user-func 2021 0)
  ; Key events (8192) and mouse events (16384). A key is 65536 + 4 x its
  ; code, plus 1 for a press; a mouse event ends in its action, 2 for a
  ; button pressed and 1 for a button let go.
  (a3:label 1)
  (a3:call-user-func 4000 24576 -1 0)
  (a3:eval-noeffect (a3:assign-word 900 (a3:idref-reflag)))
  (a3:eval (a3:three-op (a3:bop-less? (a3:idref-word 900) 131072)
                        (a3:bop-bit-and (a3:idref-word 900) 1)
                        (a3:bop-equal? (a3:bop-bit-and (a3:idref-word 900) 15) 2)))
  (a3:ifnot 1)
  (a3:label 2)
  (a3:call-user-func 4000 24576 -1 0)
  (a3:eval-noeffect (a3:assign-word 900 (a3:idref-reflag)))
  (a3:eval (a3:three-op (a3:bop-less? (a3:idref-word 900) 131072)
                        (a3:bop-equal? (a3:bop-bit-and (a3:idref-word 900) 1) 0)
                        (a3:bop-equal? (a3:bop-bit-and (a3:idref-word 900) 15) 1)))
  (a3:ifnot 2)
  (a3:call-user-func 2021 1)
  (a3:call-user-func 6002 -1 0))
