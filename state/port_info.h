#pragma once
// What the search learnt about one serial port.
struct PortInfo {
  bool Responded = false;
  bool Flashable = false;
  bool CodeDamaged = false;
};
