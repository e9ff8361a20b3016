// The touch screen as the game's keys, included in rukato.js after
// browser.js: a finger on the picture holds Space (which starts a game on
// the title and leaves Game Over) and the arrow of its half, left or right,
// and in the picture's top or bottom quarter also up or down (which steer
// while the mouse flies). The buttons of the touch bar are the keys the
// keyboard's hint names. The page takes every touch on the picture, so that
// a swipe steers and never scrolls, zooms or goes back a page.
(() => {
  const steeringBands = { up: 0.25, down: 0.75 };
  // Touch identifier -> the names of the keys that finger holds.
  const fingers = new Map();
  // The keys the fingers hold together, as told to the page.
  let held = new Set();

  function keysUnder(touch, picture) {
    const box = picture.getBoundingClientRect();
    const x = (touch.clientX - box.left) / box.width;
    const y = (touch.clientY - box.top) / box.height;
    const keys = ['Space', x < 0.5 ? 'ArrowLeft' : 'ArrowRight'];
    if (y < steeringBands.up) {
      keys.push('ArrowUp');
    } else if (y > steeringBands.down) {
      keys.push('ArrowDown');
    }
    return keys;
  }

  function holdWhatFingersHold() {
    const now = new Set([...fingers.values()].flat());
    for (const name of held) {
      if (!now.has(name)) {
        RukatoPage.holdKey(name, false);
      }
    }
    for (const name of now) {
      if (!held.has(name)) {
        RukatoPage.holdKey(name, true);
      }
    }
    held = now;
  }

  function onTouch(event) {
    event.preventDefault();
    const picture = event.currentTarget;
    for (const touch of event.changedTouches) {
      if (event.type === 'touchend' || event.type === 'touchcancel') {
        fingers.delete(touch.identifier);
      } else {
        fingers.set(touch.identifier, keysUnder(touch, picture));
      }
    }
    holdWhatFingersHold();
  }

  function pressOnce(name) {
    RukatoPage.holdKey(name, true);
    RukatoPage.holdKey(name, false);
  }

  // The touch bar and the touch layout only where there is a touch screen.
  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) {
    document.body.classList.add('touch');
  }
  document.addEventListener('DOMContentLoaded', () => {
    const picture = document.getElementById('screen');
    for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
      picture.addEventListener(type, onTouch, { passive: false });
    }
    for (const button of document.querySelectorAll('[data-key]')) {
      button.addEventListener('click', () => pressOnce(button.dataset.key));
    }
  });
})();
