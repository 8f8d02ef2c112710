// The start script of the games that save slot 3 in one run and load it in
// the next: with slot 3 saved, `beforeLoad` runs, the slot is loaded and the
// story goes on where it was saved; without it the story (scenario 100)
// starts. Its read of the slot leaves the comment in string variable 12 and
// the scene number and save time in words 10 and 11.
#pragma once

#include <string>

// `first` runs at the start either way; both are scenario statements, one
// a line.
inline std::string LoadSlot3OrStartStory(const std::string& beforeLoad = "", const std::string& first = "") {
  return "(a3:define-set (0 0)\n" + first +
         "  (a3:call-user-func 4200 3 10 11 12)\n"
         "  (a3:eval (a3:bop-equal? (a3:idref-reflag) 1))\n"
         "  (a3:if 1)\n"
         "  (a3:call-user-func 6002 100 0)\n"
         "  (a3:label 1)\n" +
         beforeLoad +
         "  (a3:call-user-func 4202 3)\n"
         "  (a3:call-user-func 6002 -1 0))\n";
}
