#include "system.h"

#include <exception>
#include <new>

#include "forms.h"
#include "os.h"
#include "sysutils.h"

namespace {

void InitUnits() { Application = new TApplication(); }

void FinalizeUnits() {
  delete Application;
  Application = nullptr;
}

// Reports an error that left the main block. Errors of the C++ library
// that the run-time library did not translate are reported in its terms.
void ReportUncaught(std::exception_ptr uncaught) {
  try {
    std::rethrow_exception(uncaught);
  } catch (const Exception& error) {
    ShowException(error);
  } catch (const std::bad_alloc&) {
    ShowException(EOutOfMemory(u"Out of memory"));
  } catch (const std::exception& error) {
    ShowException(Exception(Utf8Literal(error.what())));
  } catch (...) {
    ShowException(Exception(u""));
  }
}

}  // namespace

int InitExe(int argc, char** argv) {
  int exitCode = 0;
  try {
    os::InitProcess(argc, argv);
    InitUnits();
    ProgramMain();
  } catch (...) {
    ReportUncaught(std::current_exception());
    exitCode = 1;
  }
  FinalizeUnits();
  return exitCode;
}
