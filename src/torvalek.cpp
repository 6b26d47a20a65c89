// Torvalek: rewrites the NC program file named by the first argument in place,
// every "TOOL DEF 4 R0" replaced by the stamp text and every line ended by
// CR LF, in the encoding the file was found in. Without an argument, or with
// a path where no file is, nothing changes. An error is reported and ends the
// process with exit code 1.
#include "rtl/classes.h"
#include "rtl/cmdline.h"
#include "rtl/forms.h"
#include "rtl/strutils.h"
#include "rtl/system.h"
#include "rtl/sysutils.h"

TStringList* NcFile = nullptr;

const UnicodeString SearchText = u"TOOL DEF 4 R0";
const UnicodeString StampText = u";ZelkSelvomarindak Varurezuv";

void ProgramMain() {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  if (FileExists(ParamStr(1))) {
    NcFile = new TStringList();
    NcFile->LoadFromFile(ParamStr(1));
    NcFile->SetTextStr(AnsiReplaceStr(NcFile->GetTextStr(), SearchText, StampText));
    NcFile->SaveToFile(ParamStr(1));
    delete NcFile;
  }
  Application->Run();
}
