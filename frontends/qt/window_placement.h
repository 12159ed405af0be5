#pragma once
// The forms open centred on the screen.
class QWidget;

void CentreOnScreen(QWidget* window);
