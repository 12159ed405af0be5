/*
 * Sets the searching popup's message in red, bold italic, 16 pixels high.
 */
#include "ui/plswait.h"

TForm2::TForm2() {
  Panel1.SetCaption("Searching for your modems.. please wait!");
  Panel1.Font = {Color::Red, true, true, -16};
}
