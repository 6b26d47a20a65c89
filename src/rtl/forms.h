// The application object. This program has no forms: the object only
// prepares the system services that a desktop application expects and
// returns at once from Run, showing nothing and waiting for nothing.
#pragma once

class TApplication {
 public:
  void Initialize();
  void Run();

  bool MainFormOnTaskBar = false;
};

extern TApplication* Application;
