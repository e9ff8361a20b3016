/*
 * Opens the main window and turns its timer messages into game frames. start creates the window,
 * starts the timer and stays in the message loop until that ends; meanwhile mainWindowProc calls
 * frame on the core that programCore returns, not on the window's own core member.
 */
#include "game/mainwindow.h"

#include "game/gamecore.h"

namespace {

constexpr const char* mainWindowClassName = "Morvane main";
constexpr const char* iconName = "icon";
constexpr const char* windowTitle = "window";

} // namespace

MainWindow::MainWindow(GameCore* core) : core(core) {}

MainWindow::~MainWindow() {
  // A timerId of 0 means no timer is running, so a window that never started has nothing to stop.
  if (timerId != 0) {
    Platform::stopTimer(hwnd, frameTimerId);
  }
  timerId = 0;
}

void MainWindow::create(Platform::InstanceHandle instance) {
  if (hwnd != nullptr) {
    return;
  }
  Platform::registerWindowClass({mainWindowClassName, mainWindowProc, instance, iconName});
  // createWindow takes the outer size, so borders on both sides, and the caption in the height,
  // are added to keep the client area whole.
  const int outerWidth =
      clientWidth + 2 * Platform::systemMetric(Platform::SystemMetric::borderWidth);
  const int outerHeight = clientHeight +
                          2 * Platform::systemMetric(Platform::SystemMetric::borderHeight) +
                          Platform::systemMetric(Platform::SystemMetric::captionHeight);
  hwnd = Platform::createWindow(instance, mainWindowClassName, "", 0, 0, outerWidth, outerHeight);
  this->instance = instance;
}

int MainWindow::start(Platform::InstanceHandle instance, int showCommand) {
  create(instance);
  if (hwnd == nullptr) {
    return noWindow; // a message loop without a window would never end
  }
  setTitle(windowTitle);
  show(showCommand);
  setResizable(false);
  center();
  timerId = Platform::startTimer(hwnd, frameTimerId, frameMilliseconds);
  return runMessageLoop();
}

void MainWindow::extraHook() {}

void mainWindowProc(Platform::WindowHandle window, Platform::WindowMessage message,
                    std::uintptr_t parameter) {
  if (message == Platform::WindowMessage::timer) {
    if (GameCore* core = programCore()) {
      core->frame();
    }
  }
  // Timer messages are passed on as well, after their frame has run.
  Morvane::windowProc(window, message, parameter);
}
