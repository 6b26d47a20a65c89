#include "forms.h"

#include "os.h"

TApplication* Application = nullptr;

void TApplication::Initialize() { os::InitializeApplicationServices(); }

// There is no main form, so there is no message loop to run.
void TApplication::Run() {}
