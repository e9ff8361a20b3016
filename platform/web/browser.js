// The page side of the web build, included at the top of rukato.js: the
// canvas and its scaling, full screen, the keyboard, gamepads, the program's
// waits for input or an animation frame, tabs, the dialog, the browser's
// storage, and the page shown when the game ends. The program reaches it
// through platform/web/browser.cpp, whose input event codes these are.
var RukatoPage = (() => {
  const eventKeyDown = 0;
  const eventKeyUp = 1;
  const eventFocusGained = 2;
  const eventFocusLost = 3;
  const eventKindShift = 8;
  // The standard mapping's d-pad buttons.
  const padUp = 12;
  const padDown = 13;
  const padLeft = 14;
  const padRight = 15;

  const virtualKeys = new Map(); // KeyboardEvent.code -> virtual-key code
  const keysDown = new Set();
  const events = [];
  // The program's pending wait, to end when input comes.
  let wake = null;
  let context = null;

  const element = (id) => document.getElementById(id);
  const canvas = () => element('screen');

  // The largest whole factor that fits, or shrunk to fit on a small screen.
  function fitCanvas() {
    const screen = canvas();
    const controls = element('controls');
    const bar = document.fullscreenElement || !controls ? 0 : controls.offsetHeight;
    const fit = Math.min(window.innerWidth / screen.width,
                         (window.innerHeight - bar) / screen.height);
    const factor = fit >= 1 ? Math.floor(fit) : fit;
    screen.style.width = `${screen.width * factor}px`;
    screen.style.height = `${screen.height * factor}px`;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      const game = element('game');
      if (game.requestFullscreen) {
        game.requestFullscreen();
      }
    }
  }

  function wakeForInput() {
    if (wake !== null) {
      const resolve = wake;
      wake = null;
      resolve();
    }
  }

  function pushEvent(coded) {
    events.push(coded);
    wakeForInput();
  }

  function releaseKeys() {
    for (const key of keysDown) {
      pushEvent((eventKeyUp << eventKindShift) | key);
    }
    keysDown.clear();
  }

  window.addEventListener('keydown', (event) => {
    if (event.code === 'F11') {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    const key = virtualKeys.get(event.code);
    const dialog = element('message');
    if (key === undefined || (dialog && dialog.open)) {
      return;
    }
    event.preventDefault();
    if (!keysDown.has(key)) {
      keysDown.add(key);
      pushEvent((eventKeyDown << eventKindShift) | key);
    }
  });
  window.addEventListener('keyup', (event) => {
    const key = virtualKeys.get(event.code);
    if (key === undefined) {
      return;
    }
    event.preventDefault();
    if (keysDown.delete(key)) {
      pushEvent((eventKeyUp << eventKindShift) | key);
    }
  });
  window.addEventListener('blur', () => {
    releaseKeys();
    pushEvent(eventFocusLost << eventKindShift);
  });
  window.addEventListener('focus', () => pushEvent(eventFocusGained << eventKindShift));
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);
  document.addEventListener('DOMContentLoaded', () => {
    element('fullscreen').addEventListener('click', toggleFullscreen);
    element('again').addEventListener('click', () => location.reload());
    fitCanvas();
  });

  function pressed(pad, index) {
    return pad.buttons[index] !== undefined && pad.buttons[index].pressed;
  }

  return {
    // The program has ended (Escape, as on the desktop) and its core has
    // saved: the page thanks the player and offers another game.
    showEnded() {
      document.body.classList.add('ended');
      element('thanks').hidden = false;
      element('again').focus();
    },

    mapKey(code, key) {
      virtualKeys.set(code, key);
    },

    waitForInputOrFrame(deadline) {
      return new Promise((resolve) => {
        const onAnimationFrame = () => {
          if (wake === resolve) {
            if (performance.now() >= deadline) {
              wake = null;
              resolve();
            } else {
              requestAnimationFrame(onAnimationFrame);
            }
          }
        };
        wake = resolve;
        if (events.length > 0) {
          wakeForInput();
        } else if (deadline !== Infinity) {
          requestAnimationFrame(onAnimationFrame);
        }
      });
    },

    nextInputEvent() {
      return events.length > 0 ? events.shift() : -1;
    },

    readGamepad() {
      const pads = navigator.getGamepads ? navigator.getGamepads() : [];
      for (const pad of pads) {
        if (pad === null || !pad.connected || pad.mapping !== 'standard') {
          continue;
        }
        let x = pad.axes.length > 0 ? pad.axes[0] : 0;
        let y = pad.axes.length > 1 ? pad.axes[1] : 0;
        if (pressed(pad, padLeft) !== pressed(pad, padRight)) {
          x = pressed(pad, padLeft) ? -1 : 1;
        }
        if (pressed(pad, padUp) !== pressed(pad, padDown)) {
          y = pressed(pad, padUp) ? -1 : 1;
        }
        let buttons = 0;
        pad.buttons.forEach((button, index) => {
          if (button.pressed && index < 32) {
            buttons |= 1 << index;
          }
        });
        return {x, y, buttons: buttons >>> 0};
      }
      return null;
    },

    showPicture(rgba, width, height, firstRow, endRow) {
      const screen = canvas();
      if (screen.width !== width || screen.height !== height) {
        screen.width = width;
        screen.height = height;
        fitCanvas();
      }
      if (context === null) {
        context = screen.getContext('2d', {alpha: false});
      }
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      context.putImageData(new ImageData(pixels, width, height), 0, 0, 0, firstRow, width,
                           endRow - firstRow);
    },

    openAddress(address) {
      window.open(new URL(address, location.href).href, '_blank', 'noopener');
    },

    // The answer's text when the server answered 201 Created in time; null
    // for anything else. The timeout bounds the body's reading too.
    async postBytes(address, body, timeoutMilliseconds) {
      try {
        const response = await fetch(new URL(address, location.href).href, {
          method: 'POST',
          headers: {'Content-Type': 'application/octet-stream'},
          body,
          signal: AbortSignal.timeout(timeoutMilliseconds),
        });
        return response.status === 201 ? await response.text() : null;
      } catch {
        return null;
      }
    },

    showMessageBox(text, caption) {
      const dialog = element('message');
      if (!dialog) {
        window.alert(`${caption}\n\n${text}`);
        return Promise.resolve();
      }
      element('message-caption').textContent = caption;
      element('message-text').textContent = text;
      return new Promise((resolve) => {
        dialog.addEventListener('close', () => resolve(), {once: true});
        dialog.showModal();
      });
    },

    mountStorage(directory) {
      FS.mount(IDBFS, {}, directory);
      return new Promise((resolve) => {
        FS.syncfs(true, (error) => {
          if (error) {
            console.error('RuKaTo: the stored best score could not be read', error);
          }
          resolve();
        });
      });
    },
  };
})();
