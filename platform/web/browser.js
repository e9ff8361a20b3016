// The page side of the web build, included at the top of rukato.js: the
// canvas and its scaling, full screen, the keyboard, gamepads, the program's
// waits for input or an animation frame, tabs, the dialog, the browser's
// storage (kept in step with the game's other tabs), and the page shown when
// the game ends. The program reaches it through platform/web/browser.cpp,
// whose input event codes these are.
var RukatoPage = (() => {
  const eventKeyDown = 0;
  const eventKeyUp = 1;
  const eventFocusGained = 2;
  const eventFocusLost = 3;
  const eventLeaving = 4;
  const eventKindShift = 8;
  // The standard mapping's d-pad buttons.
  const padUp = 12;
  const padDown = 13;
  const padLeft = 14;
  const padRight = 15;

  // A letter (what the key types, KeyboardEvent.key) or a KeyboardEvent.code
  // -> virtual-key code.
  const virtualKeys = new Map();
  const keysDown = new Set();
  // KeyboardEvent.code -> the virtual key its press stood for, so that the
  // release matches the press whatever Shift or AltGr did in between.
  const pressedByCode = new Map();
  // Gamepads show only once connected: until then none is asked for.
  let padsConnected = 0;
  const events = [];
  // The program's pending wait, to end when input comes.
  let wake = null;
  let context = null;
  // The program's picture seen in place in its memory, made again only when
  // the picture or the memory (grown) is another.
  let picture = null;

  const element = (id) => document.getElementById(id);
  const canvas = () => element('screen');

  // The largest whole number of device pixels per game pixel that fits the
  // game's area (so that every game pixel is as wide as the next at any
  // device pixel ratio), or shrunk to fit where not even one does.
  function fitCanvas() {
    const screen = canvas();
    const area = element('game');
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.min(area.clientWidth / screen.width, area.clientHeight / screen.height) * ratio;
    const factor = (fit >= 1 ? Math.floor(fit) : fit) / ratio;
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

  // Letters by what they type on the player's layout (Z is Z on QWERTZ and
  // AZERTY alike, as the desktop's virtual keys are), by their place where
  // the layout types no Latin letter there (Cyrillic, Greek: Windows then
  // names the key by its place too), the other keys by where they are.
  function virtualKeyOf(event) {
    const typed = typeof event.key === 'string' && /^[a-z]$/i.test(event.key)
      ? event.key.toLowerCase() : null;
    const placed = /^Key[A-Z]$/.test(event.code) ? event.code.slice(3).toLowerCase() : null;
    const letter = typed !== null ? typed : placed;
    return virtualKeys.get(letter !== null ? letter : event.code);
  }

  window.addEventListener('keydown', (event) => {
    if (event.code === 'F11') {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    const key = virtualKeyOf(event);
    const dialog = element('message');
    if (key === undefined || (dialog && dialog.open)) {
      return;
    }
    event.preventDefault();
    pressedByCode.set(event.code, key);
    if (!keysDown.has(key)) {
      keysDown.add(key);
      pushEvent((eventKeyDown << eventKindShift) | key);
    }
  });
  window.addEventListener('keyup', (event) => {
    const key = pressedByCode.has(event.code) ? pressedByCode.get(event.code) : virtualKeyOf(event);
    pressedByCode.delete(event.code);
    if (key === undefined) {
      return;
    }
    event.preventDefault();
    if (keysDown.delete(key)) {
      pushEvent((eventKeyUp << eventKindShift) | key);
    }
  });
  function loseFocus(kind) {
    releaseKeys();
    pressedByCode.clear();
    pushEvent(kind << eventKindShift);
  }
  window.addEventListener('blur', () => loseFocus(eventFocusLost));
  // A tab hidden or left may never come back: the game is told at once,
  // without waiting for an animation frame (a hidden tab gets none), so
  // that it holds and keeps its best score.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') {
      loseFocus(eventLeaving);
    } else if (document.hasFocus()) {
      pushEvent(eventFocusGained << eventKindShift);
    }
  });
  window.addEventListener('pagehide', () => loseFocus(eventLeaving));
  window.addEventListener('gamepadconnected', () => {
    padsConnected += 1;
  });
  window.addEventListener('gamepaddisconnected', () => {
    padsConnected = Math.max(0, padsConnected - 1);
  });
  window.addEventListener('focus', () => pushEvent(eventFocusGained << eventKindShift));
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);
  document.addEventListener('DOMContentLoaded', () => {
    element('fullscreen').addEventListener('click', toggleFullscreen);
    element('again').addEventListener('click', () => location.reload());
    fitCanvas();
  });

  // The browser's storage of the best score: whether the game's saves reach
  // it, and the channel on which a tab tells the game's other tabs that it
  // has stored one, so that their next save reads it again.
  const storage = { directory: null, usable: false, writing: false, refreshWanted: false,
    channel: null, told: false };

  function storageOpens(name) {
    return new Promise((resolve) => {
      try {
        if (typeof indexedDB === 'undefined' || indexedDB === null) {
          resolve(false);
          return;
        }
        const opening = indexedDB.open(name);
        opening.onsuccess = () => {
          opening.result.close();
          resolve(true);
        };
        opening.onerror = (event) => {
          event.preventDefault();
          resolve(false);
        };
      } catch (error) {
        resolve(false);
      }
    });
  }

  // Emscripten's syncfs, populating the files from the storage or storing
  // them; resolves to whether it worked.
  function syncStorage(populate) {
    return new Promise((resolve) => {
      try {
        FS.syncfs(populate, (error) => resolve(!error));
      } catch (error) {
        resolve(false);
      }
    });
  }

  function tellBestScoreNotKept() {
    storage.usable = false;
    if (storage.told) {
      return;
    }
    storage.told = true;
    const notice = element('storage-notice');
    notice.textContent =
      'This browser does not let the game keep your best score: it lasts until the page is closed.';
    notice.hidden = false;
    fitCanvas();
  }

  async function refreshFromStorage() {
    if (storage.writing) {
      storage.refreshWanted = true;
      return;
    }
    await syncStorage(true);
  }

  // The game's save (its fsync) stores through IDBFS.syncfs: each store is
  // told to the other tabs, which load the stored files again before their
  // own next save can read them; a store that fails is told to the player.
  function keepInStepWithOtherTabs() {
    if (typeof BroadcastChannel === 'function') {
      storage.channel = new BroadcastChannel(`rukato${storage.directory}`);
      storage.channel.onmessage = () => refreshFromStorage();
    }
    const store = IDBFS.syncfs;
    IDBFS.syncfs = (mount, populate, callback) => {
      if (populate) {
        store(mount, populate, callback);
        return;
      }
      storage.writing = true;
      store(mount, populate, (error) => {
        storage.writing = false;
        if (error) {
          tellBestScoreNotKept();
        } else if (storage.channel) {
          storage.channel.postMessage('stored');
        }
        callback(error);
        if (storage.refreshWanted) {
          storage.refreshWanted = false;
          refreshFromStorage();
        }
      });
    };
  }

  function pressed(pad, index) {
    return pad.buttons[index] !== undefined && pad.buttons[index].pressed;
  }

  return {
    // The program has ended (Escape, as on the desktop) and its core has
    // saved: the page thanks the player and offers another game.
    showEnded() {
      document.body.classList.add('ended');
      element('kept').textContent = storage.usable
        ? 'Your best score is kept in this browser.'
        : 'Your best score could not be kept in this browser.';
      element('thanks').hidden = false;
      element('again').focus();
    },

    mapKey(code, key) {
      virtualKeys.set(code, key);
    },

    // Another control (the touch screen's) holds or lets go of the key the
    // keyboard's key `name` stands for (a letter, or a KeyboardEvent.code).
    holdKey(name, down) {
      const key = virtualKeys.get(name);
      if (key === undefined || down === keysDown.has(key)) {
        return;
      }
      if (down) {
        keysDown.add(key);
      } else {
        keysDown.delete(key);
      }
      pushEvent(((down ? eventKeyDown : eventKeyUp) << eventKindShift) | key);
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
      const pads = padsConnected > 0 && navigator.getGamepads ? navigator.getGamepads() : [];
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

    showPicture(rgba, width, height, left, top, shownWidth, shownHeight) {
      const screen = canvas();
      if (screen.width !== width || screen.height !== height) {
        screen.width = width;
        screen.height = height;
        fitCanvas();
      }
      if (context === null) {
        context = screen.getContext('2d', {alpha: false});
      }
      if (picture === null || picture.data.buffer !== rgba.buffer ||
          picture.data.byteOffset !== rgba.byteOffset || picture.width !== width ||
          picture.height !== height) {
        picture = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                width, height);
      }
      context.putImageData(picture, 0, 0, left, top, shownWidth, shownHeight);
    },

    openAddress(address) {
      if (!RukatoOffline.networkReachable()) {
        return;
      }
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
    announce(text) {
      const region = element('announcement');
      if (region) {
        region.textContent = text;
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

    // Mounts the browser's storage at `directory` and loads it. Where it
    // cannot be used (site data blocked, no IndexedDB) the game still
    // plays, on the page's own files, which last as long as the page, and
    // the page says so.
    async mountStorage(directory) {
      storage.directory = directory;
      if (await storageOpens(directory)) {
        FS.mount(IDBFS, {}, directory);
        if (await syncStorage(true)) {
          storage.usable = true;
          keepInStepWithOtherTabs();
          return;
        }
        FS.unmount(directory);
      }
      tellBestScoreNotKept();
    },
  };
})();
