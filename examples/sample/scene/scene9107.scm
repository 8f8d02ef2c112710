; The load screen (system screen 7: F9, or the menu's load button): a saved
; slot picked (a click on it, or Up and Down to light it and Return) loads
; it and the story goes on from there; an empty slot is passed over; any
; other key goes back to the story as it was. A saved slot that does not
; load (the game changed after the save was made, and the place it was
; made at is gone) is told to the player in a box, and the screen stays.
; F9 raises the load command again when it is let go: the command is off
; while the screen runs, as on the save screen, and held, it is passed
; over until it is let go (F9 pressed, 65536 + 4 x 120 + 1, in word 909).
(a3:define-set (0 0)
  (a3:call-user-func 4002 3 0)
  (a3:eval-noeffect (a3:assign-word 909 66017))
  (a3:call-user-func 4100 905 "Load: click a slot or Up/Down, Return (other keys: back)")
  (a3:call-far 9105 1)
  (a3:label 1)
  (a3:call-far 9105 2)
  (a3:eval (a3:bop-equal? (a3:idref-word 904) 0))
  (a3:if 9)
  (a3:call-user-func 4202 (a3:idref-word 904))
  (a3:eval (a3:bop-equal? (a3:idref-reflag) 1))
  (a3:if 9)
  ; Not loaded: an empty slot is passed over, a saved one is told.
  (a3:call-user-func 4200 (a3:idref-word 904) 902 903 903)
  (a3:eval (a3:bop-equal? (a3:idref-reflag) 1))
  (a3:ifnot 1)
  (a3:call-user-func 7000 "This save cannot be loaded: the game has changed since it was saved." "" 48)
  (a3:goto 1)
  (a3:label 9)
  (a3:call-far 9105 3)
  (a3:call-user-func 6002 -1 0))
