// The program's entry in a browser: the best score's folder is taken from
// the browser's storage, the game runs and ends (its core saves the best
// score), and the page then thanks the player instead of leaving a dead
// canvas.
#include "platform/emulated/moduleinstance.h"
#include "platform/web/browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The game keeps rukato.dat in the directory it starts in.
constexpr const char* storageDirectory = "/rukato";

} // namespace

int main() {
  ::mkdir(storageDirectory, 0755);
  WebBrowser::mountStorage(storageDirectory);
  if (::chdir(storageDirectory) != 0) {
    std::perror("rukato: the best score's folder");
    return 1;
  }
  const int status = Platform::applicationMain(Emulated::moduleInstance());
  WebBrowser::showEnded();
  return status;
}
