// Each call hands over to the page script's `RukatoPage` (browser.js).
#include "platform/web/browser.h"
#include "platform/platform.h"

#include <emscripten.h>

namespace {

// UTF8ToString copies the text into a script string, so the pointer need only stay valid for the
// length of this call.
EM_JS(void, pageMapKey, (const char* code, int virtualKey),
      { RukatoPage.mapKey(UTF8ToString(code), virtualKey); });
EM_JS(int, pageNextInputEvent, (), { return RukatoPage.nextInputEvent(); });
// Being async, this suspends the C++ caller until the page's promise settles. The page runs its
// own events meanwhile, and to the caller it looks like an ordinary blocking call.
EM_ASYNC_JS(void, pageWaitForInputOrFrame, (double deadline),
            { await RukatoPage.waitForInputOrFrame(deadline); });
// The pointers arrive as byte addresses, while HEAPF64 and HEAPU32 are indexed by element, hence
// the shifts by 3 (8-byte doubles) and 2 (4-byte words): axes at 4096 are elements 512 and 513.
// Without a pad nothing is written and the result is 0.
EM_JS(int, pageReadGamepad, (double* axes, unsigned* buttons), {
  const pad = RukatoPage.readGamepad();
  if (!pad) {
    return 0;
  }
  HEAPF64[axes >> 3] = pad.x;
  HEAPF64[(axes >> 3) + 1] = pad.y;
  HEAPU32[buttons >> 2] = pad.buttons;
  return 1;
});
// The subarray is a view of the program's memory, not a copy, and counts bytes, so a pixel takes
// 4. A reversed rectangle becomes an empty one: left 640 and right 0 give width 0, not -640.
EM_JS(void, pageShowPicture,
      (const std::uint32_t* rgba, int width, int height, int left, int top, int right, int bottom),
      {
        RukatoPage.showPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                               left, top, Math.max(0, right - left), Math.max(0, bottom - top));
      });
EM_JS(void, pageOpenAddress, (const char* address),
      { RukatoPage.openAddress(UTF8ToString(address)); });
// The answer's length in bytes, written to `answer` (room for `limit` and a
// terminating zero); -1 for no answer.
EM_ASYNC_JS(int, pagePostBytes,
            (const char* address, const std::uint8_t* body, std::size_t size, unsigned timeout,
             char* answer, std::size_t limit),
            {
              const text = await RukatoPage.postBytes(UTF8ToString(address),
                                                      HEAPU8.slice(body, body + size), timeout);
              if (text == null || lengthBytesUTF8(text) > limit) {
                // An answer too long is refused whole rather than cut short. The length is
                // measured in UTF-8 bytes, which can exceed the number of characters.
                return -1;
              }
              return stringToUTF8(text, answer, limit + 1);
            });
EM_ASYNC_JS(void, pageShowMessageBox, (const char* text, const char* caption),
            { await RukatoPage.showMessageBox(UTF8ToString(text), UTF8ToString(caption)); });
EM_JS(void, pageAnnounce, (const char* text), { RukatoPage.announce(UTF8ToString(text)); });
EM_ASYNC_JS(void, pageMountStorage, (const char* directory),
            { await RukatoPage.mountStorage(UTF8ToString(directory)); });
EM_JS(void, pageShowEnded, (), { RukatoPage.showEnded(); });
// A double holds the seconds exactly, also beyond 2147483647, where a signed 32-bit int would
// overflow.
EM_JS(double, pageClockSeconds, (), { return Math.floor(Date.now() / 1000); });

// How nextInputEvent is coded between the page and here: the kind in the
// bits above 8, the key in the low 8; -1 for none.
constexpr int eventKindShift = 8;
constexpr int keyMask = 0xFF;

} // namespace

namespace WebBrowser {

void mapKey(const char* code, int virtualKey) {
  pageMapKey(code, virtualKey);
}

double now() {
  return emscripten_get_now();
}

std::optional<InputEvent> nextInputEvent() {
  const int coded = pageNextInputEvent();
  // Kind 0 is keyDown, so zero and above are real events and only a negative number means the
  // queue is empty.
  if (coded < 0) {
    return std::nullopt;
  }
  // For example 0x125 is kind 1, keyUp, with key 0x25, the left arrow. The page's numbers must
  // therefore follow the order of InputEvent::Kind.
  return InputEvent{static_cast<InputEvent::Kind>(coded >> eventKindShift), coded & keyMask};
}

void waitForInputOrFrame(double deadline) {
  pageWaitForInputOrFrame(deadline);
}

std::optional<Gamepad> readGamepad() {
  double axes[2] = {0, 0};
  unsigned buttons = 0;
  if (pageReadGamepad(axes, &buttons) == 0) {
    return std::nullopt;
  }
  return Gamepad{axes[0], axes[1], buttons};
}

void showPicture(const std::uint32_t* rgba, int width, int height, PictureRectangle shown) {
  pageShowPicture(rgba, width, height, shown.left, shown.top, shown.right, shown.bottom);
}

void openAddress(const char* address) {
  pageOpenAddress(address);
}

std::optional<std::string> postBytes(const char* address, std::span<const std::uint8_t> body,
                                     unsigned timeoutMilliseconds) {
  // A string's buffer has one byte beyond its size for the terminating zero, so the limit + 1
  // bytes the script may write just fit.
  std::string answer(Platform::postAnswerLimit, '\0');
  const int length = pagePostBytes(address, body.data(), body.size(), timeoutMilliseconds,
                                   answer.data(), answer.size());
  if (length < 0) {
    return std::nullopt;
  }
  // Cuts off the unused zeros. An empty answer has length 0 and comes back as an empty string,
  // distinct from no answer.
  answer.resize(static_cast<std::size_t>(length));
  return answer;
}

void showMessageBox(const char* text, const char* caption) {
  pageShowMessageBox(text, caption);
}

void announce(const char* text) {
  pageAnnounce(text);
}

void mountStorage(const char* directory) {
  pageMountStorage(directory);
}

void showEnded() {
  pageShowEnded();
}

std::uint32_t clockSeconds() {
  return static_cast<std::uint32_t>(pageClockSeconds());
}

} // namespace WebBrowser
