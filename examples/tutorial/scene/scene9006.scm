; The save screen, system script type 6 (F5 in :key). The story waits
; behind it. One slot: a click saves the story in slot 1, a key press goes
; back without saving, once it is let go: let go in the story, F5 would
; open the screen again. F5 held down repeats: the screen passes it over
; until it is let go (scenario 9020 waits for both). A save that cannot be
; written (a full disc, a save folder without write permission) is told to
; the player in a box.
(a3:define-set (0 0)                                ; set 0
  (a3:call-user-func 4002 2 0)                      ; F5 let go does not open a second screen over this one
  (a3:call-user-func 2021 0)                        ; hide the story window
  (a3:call-user-func 4200 1 900 901 900)            ; slot 1: its comment into string 900 (answers 1 when it holds a save)
  (a3:eval (a3:bop-equal? (a3:idref-reflag) 1))     ; a save in slot 1?
  (a3:if 1)                                         ; yes: keep its comment
  (a3:call-user-func 4100 900 "(empty)")            ; no: string 900 := "(empty)"
  (a3:label 1)                                      ; either way
  (a3:call-user-func 5003 901 "Slot 1: " 900 -1 -1 -1)      ; string 901 := "Slot 1: " and string 900
  (a3:call-user-func 2123 0 3 1 40 40 255 0 0)      ; part 0 of parts layer B: :parts 3 at (40, 40)
  (a3:call-user-func 2133 0 901)                    ; its text: string 901
  (a3:call-user-func 2123 1 3 1 40 80 255 0 0)      ; part 1: :parts 3 at (40, 80)
  (a3:call-user-func 2133 1 "Click: save here.   A key: back.")  ; its text
  (a3:eval-noeffect (a3:assign-word 905 66001))     ; F5 pressed (65536 + 4 x 116 + 1) opened the screen
  (a3:eval-noeffect (a3:assign-word 906 24576))     ; the events: a key (8192) or the mouse (16384)
  (a3:label 2)                                      ; wait here
  (a3:call-far 9020 1)                              ; for the next (F5 passed over until let go): word 907
  (a3:eval (a3:bop-bit-and (a3:idref-word 907) 1))  ; odd: a key pressed (or a button let go)
  (a3:if 8)                                         ; back without saving
  (a3:eval (a3:bop-not-equal? (a3:bop-bit-and (a3:idref-word 907) 15) 2))  ; not a button press (action 2)
  (a3:if 2)                                         ; wait again
  (a3:call-user-func 5100)                          ; the clock (seconds since 1970) into reflag
  (a3:call-user-func 4201 1 1 (a3:idref-reflag) 1)  ; save slot 1: scene 1, that time, string 1 as comment
  (a3:eval (a3:bop-equal? (a3:idref-reflag) 0))     ; written (-1: refused, too large, or the file could not be written)?
  (a3:if 9)                                         ; yes: leave
  (a3:call-user-func 7000 "The game could not be saved: the save file cannot be written (is the disc full, or the save folder read-only?), or it would grow too large to be read back (erase some saves first)." "" 48)  ; no: tell the player (caption: the product name; OK, warning icon)
  (a3:goto 9)                                       ; and leave
  (a3:label 8)                                      ; back without saving:
  (a3:eval (a3:bop-less? (a3:idref-word 907) 131072))   ; a key (a button let go: at once)
  (a3:ifnot 9)
  (a3:call-far 9020 2)                              ; once the key is let go
  (a3:label 9)                                      ; leaving
  (a3:call-user-func 2120)                          ; remove the screen's parts
  (a3:call-user-func 2021 1)                        ; show the story window again
  (a3:call-user-func 6002 -1 0))                    ; back to the story where it waited
