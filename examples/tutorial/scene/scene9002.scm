; The load screen, system script type 7 (F9 in :key). Sub 1 is the screen,
; which the title calls too: slot 1 on parts layer B; a click loads the save
; in it, and the story goes on from there; a key, or a click while the slot
; is empty, goes back to whatever called the screen. A save the game can no
; longer resume (the game changed after it was made) is told in a box, and
; the screen stays. The screen acts when the click or key is let go: the
; left button and Return pressed are also the confirm input, which this
; screen's wait passes over while it waits for the release; acted on at the
; press, Return held would leave its repeats to the title's wait, which
; would start a new story. F9 held down repeats: the screen passes over the key that opened
; it, named in word 905, until it is let go (scenario 9020 waits for both).
; Set 0 is what F9 runs in the story: the screen over the waiting story,
; then back to it.
(a3:define-set (0 0)                                ; set 0: F9 in the story
  (a3:call-user-func 4002 3 0)                      ; F9 let go does not open a second screen over this one
  (a3:eval-noeffect (a3:assign-word 905 66017))     ; F9 pressed (65536 + 4 x 120 + 1) opened the screen
  (a3:call-user-func 2021 0)                        ; hide the story window
  (a3:call-far 9002 1)                              ; the screen (sub 1 below)
  (a3:call-user-func 2021 1)                        ; back without a load: show the story window again
  (a3:call-user-func 6002 -1 0))                    ; and go back to the story where it waited

(a3:define-sub (1 0)                                ; sub 1: the screen
  (a3:call-user-func 4200 1 900 901 900)            ; slot 1: its comment into string 900 (answers 1 when it holds a save)
  (a3:eval-noeffect (a3:assign-word 903 (a3:idref-reflag)))   ; word 903: 1 when there is a save to load
  (a3:eval (a3:bop-equal? (a3:idref-word 903) 1))   ; a save in slot 1?
  (a3:if 1)                                         ; yes: keep its comment
  (a3:call-user-func 4100 900 "(empty)")            ; no: string 900 := "(empty)"
  (a3:label 1)                                      ; either way
  (a3:call-user-func 5003 901 "Slot 1: " 900 -1 -1 -1)      ; string 901 := "Slot 1: " and string 900
  (a3:call-user-func 2123 0 3 1 40 40 255 0 0)      ; part 0 of parts layer B: :parts 3 at (40, 40)
  (a3:call-user-func 2133 0 901)                    ; its text: string 901
  (a3:call-user-func 2123 1 3 1 40 80 255 0 0)      ; part 1: :parts 3 at (40, 80)
  (a3:call-user-func 2133 1 "Click: load this save.   A key: back.")  ; its text
  (a3:eval-noeffect (a3:assign-word 906 24576))     ; the events: a key (8192) or the mouse (16384)
  (a3:label 2)                                      ; wait here
  (a3:call-far 9020 1)                              ; for the next (the opening key passed over until let go): word 907
  (a3:eval (a3:three-op (a3:bop-less? (a3:idref-word 907) 131072)           ; a key (65536 + 4 x its code):
                        (a3:bop-bit-and (a3:idref-word 907) 1)              ; pressed (+ 1);
                        (a3:bop-equal? (a3:bop-bit-and (a3:idref-word 907) 15) 2)))  ; a button pressed (action 2)
  (a3:ifnot 2)                                      ; neither: wait again
  (a3:call-far 9020 2)                              ; then wait for it to be let go
  (a3:eval (a3:bop-less? (a3:idref-word 907) 131072))   ; it was a key?
  (a3:if 9)                                         ; back without loading
  (a3:eval (a3:bop-equal? (a3:idref-word 903) 1))   ; a click: a save to load?
  (a3:ifnot 9)                                      ; no: back
  (a3:call-user-func 4202 1)                        ; load slot 1 (answers 1 when loaded)
  (a3:eval (a3:bop-equal? (a3:idref-reflag) 1))     ; loaded?
  (a3:if 4)                                         ; yes: on with the loaded story
  (a3:call-user-func 7000 "This save cannot be loaded: the game has changed since it was saved." "" 48)  ; no: tell the player
  (a3:goto 2)                                       ; and stay on the screen
  (a3:label 4)                                      ; loaded
  (a3:call-user-func 2120)                          ; remove the screen's parts
  (a3:call-user-func 6002 -1 0)                     ; the loaded story goes on, from the title as from the story
  (a3:label 9)                                      ; back
  (a3:call-user-func 2120))                         ; remove the screen's parts; the sub returns to its caller
