// The web game on a phone: touch alone starts a game, steers it, leaves
// Game Over, opens the ranking and quits; a swipe across the picture stays
// in the game; and the picture fits the screen from its first frame in
// whole device pixels, in portrait and landscape.
const assert = require('node:assert');
const { test } = require('node:test');
const { serveGameToBrowser } = require('./servedgame');
const web = require('./webgame');

const served = serveGameToBrowser();

const portrait = { width: 412, height: 915 };
const landscape = { width: 915, height: 412 };

function phone(viewport, deviceScaleFactor = 2.625) {
  return served.browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true });
}

// Run in the page before its scripts: where the picture stands when the
// game puts its first frame, and every key the touch screen holds or lets go.
function watchPictureAndTouchKeys() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (window.firstFrameBox === undefined) {
      const { left, top, right, bottom, width, height } = this.canvas.getBoundingClientRect();
      window.firstFrameBox = { left, top, right, bottom, width, height };
    }
    put.apply(this, args);
  };
  window.touchKeys = [];
  document.addEventListener('DOMContentLoaded', () => {
    const hold = RukatoPage.holdKey;
    RukatoPage.holdKey = (name, down) => {
      window.touchKeys.push(`${down ? '+' : '-'}${name}`);
      hold(name, down);
    };
  });
}

// A finger on the touch screen, through the browser's own input.
async function fingerOn(page) {
  const session = await page.context().newCDPSession(page);
  const box = await page.$eval('#screen', (canvas) => {
    const { left, top, width, height } = canvas.getBoundingClientRect();
    return { left, top, width, height };
  });
  const at = (x, y) => [{ x: box.left + x * box.width, y: box.top + y * box.height, id: 1 }];
  return {
    down: (x, y) => session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(x, y) }),
    move: (x, y) => session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(x, y) }),
    up: () => session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  };
}

async function touchKeysSince(page, from) {
  return page.evaluate((n) => window.touchKeys.slice(n), from);
}

async function tap(page, finger, x, y) {
  const from = await web.frameCount(page);
  await finger.down(x, y);
  await web.waitForFrame(page, from + 2);
  await finger.up();
}

test('touch alone starts a game, steers it both ways and up and down, and leaves Game Over', async () => {
  const context = await phone(portrait);
  const page = await web.openGame(context, served.origin, { before: [watchPictureAndTouchKeys] });
  await web.waitForFrame(page, 2);
  const finger = await fingerOn(page);

  const beforeStart = await web.frameCount(page);
  await finger.down(0.3, 0.5);
  assert.ok(await web.firstChangedFrame(page, beforeStart) > beforeStart, 'a touch starts the game');
  const steering = [
    [0.8, 0.5, ['-ArrowLeft', '+ArrowRight']],
    [0.8, 0.1, ['+ArrowUp']],
    [0.2, 0.9, ['-ArrowRight', '-ArrowUp', '+ArrowLeft', '+ArrowDown']],
    [0.2, 0.5, ['-ArrowDown']],
  ];
  for (const [x, y, keys] of steering) {
    const from = (await page.evaluate(() => window.touchKeys.length));
    await finger.move(x, y);
    assert.deepStrictEqual(await touchKeysSince(page, from), keys, `the finger moved to (${x}, ${y})`);
  }
  const beforeLift = await page.evaluate(() => window.touchKeys.length);
  await finger.up();
  assert.deepStrictEqual((await touchKeysSince(page, beforeLift)).sort(), ['-ArrowLeft', '-Space']);

  // The game ends by itself (the mouse falls); a tap after Game Over goes
  // back to the title, which then shows the best score just stored.
  let stored = null;
  for (let tries = 0; tries < 120 && stored === null; tries += 1) {
    await page.waitForTimeout(500);
    stored = await web.storedBestScore(page);
  }
  assert.ok(stored !== null, 'the game is over and its score stored');
  const title = web.replay({ frames: 1, writeFrames: [0], savedBestScore: stored }).frames.get(0).rgb;
  const afterGame = await web.frameCount(page);
  await tap(page, finger, 0.5, 0.5);
  await web.waitForFrame(page, afterGame + 10);
  const shown = await web.frame(page, (await web.frameCount(page)) - 1);
  assert.ok(shown.equals(title), 'a tap after Game Over shows the title again');
  assert.deepStrictEqual(page.rukatoErrors, []);
  await context.close();
});

test('the touch bar opens the ranking and quits; it shows only on touch screens', async () => {
  const context = await phone(portrait);
  const page = await web.openGame(context, served.origin);
  await web.waitForFrame(page, 2);
  const tab = context.waitForEvent('page');
  await page.tap('button[data-key="h"]');
  const ranking = await tab;
  assert.match(ranking.url(), /ranking|showregistry|cgi/);
  await page.bringToFront();
  await page.tap('button[data-key="Escape"]');
  await page.waitForSelector('#thanks', { state: 'visible' });
  await context.close();

  const desktop = await served.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const desktopPage = await web.openGame(desktop, served.origin);
  await web.waitForFrame(desktopPage, 1);
  assert.strictEqual(await desktopPage.isVisible('button[data-key="h"]'), false);
  assert.strictEqual(await desktopPage.isVisible('#keys-hint'), true);
  await desktop.close();
});

test('a swipe across the picture steers and never leaves the page', async () => {
  const context = await phone(portrait);
  const page = await context.newPage();
  await page.goto(`${served.origin}/rukato.css`);
  await page.addInitScript(() => {
    window.cancelledTouches = [];
    window.addEventListener('touchmove', (event) => window.cancelledTouches.push(event.defaultPrevented));
  });
  await page.goto(`${served.origin}/`);
  await page.waitForFunction(() => document.getElementById('screen') !== null);
  await page.waitForTimeout(500);
  const finger = await fingerOn(page);
  await finger.down(0.05, 0.5);
  for (let step = 1; step <= 10; step += 1) {
    await finger.move(0.05 + step * 0.09, 0.5);
  }
  await finger.up();
  await page.waitForTimeout(300);
  assert.strictEqual(new URL(page.url()).pathname, '/');
  const cancelled = await page.evaluate(() => window.cancelledTouches);
  assert.ok(cancelled.length > 0 && cancelled.every(Boolean), `the page takes every move: ${cancelled}`);
  const style = await page.$eval('#game', (area) => {
    const computed = getComputedStyle(area);
    return [computed.touchAction, computed.overscrollBehaviorX];
  });
  assert.deepStrictEqual(style, ['none', 'none']);
  await context.close();
});

// From the first frame the picture is inside the screen, each game pixel
// a whole number of device pixels, as large as that allows (or shrunk to
// fit where not even one fits); in landscape as large as in full screen
// (the touch bar stands beside it).
const fits = [];
for (const ratio of [1, 1.25, 2.25, 3]) {
  fits.push({ name: 'portrait', viewport: portrait, ratio }, { name: 'landscape', viewport: landscape, ratio });
}
for (const { name, viewport, ratio } of fits) {
  test(`in ${name} at a device pixel ratio of ${ratio} the first frame fits the screen in whole device pixels`, async () => {
    const context = await phone(viewport, ratio);
    const page = await web.openGame(context, served.origin, { before: [watchPictureAndTouchKeys], readBack: false });
    await web.waitForFrame(page, 0);
    const box = await page.evaluate(() => window.firstFrameBox);
    const inside = box.left >= 0 && box.top >= 0 && box.right <= viewport.width + 0.01 &&
      box.bottom <= viewport.height + 0.01;
    assert.ok(inside, `the picture ${JSON.stringify(box)} is inside ${viewport.width}x${viewport.height}`);
    assert.ok(Math.abs(box.height / box.width - web.screenHeight / web.screenWidth) < 0.01);
    const devicePixels = (box.width * ratio) / web.screenWidth;
    const whole = Math.round(devicePixels);
    if (Math.abs(devicePixels - whole) < 0.01 && whole >= 1) {
      const larger = (whole + 1) / ratio;
      const room = name === 'landscape' ? viewport : { width: viewport.width, height: viewport.height - 1 };
      assert.ok(web.screenWidth * larger > room.width || web.screenHeight * larger > room.height,
        `${whole} device pixels per game pixel, and no more fit`);
    } else {
      // Not even one device pixel per game pixel fits: shrunk to the side
      // that limits it.
      const limit = name === 'landscape' ? ['height', viewport.height] : ['width', viewport.width];
      assert.ok(devicePixels < 1 && Math.abs(box[limit[0]] - limit[1]) < 1,
        `shrunk to the ${limit[0]}: ${JSON.stringify(box)}`);
    }
    if (name === 'landscape') {
      const fullScreen = Math.min(viewport.width / web.screenWidth, viewport.height / web.screenHeight) * ratio;
      assert.ok(Math.abs(devicePixels - (fullScreen >= 1 ? Math.floor(fullScreen) : fullScreen)) < 0.01,
        `as large as in full screen: ${devicePixels} device pixels per game pixel`);
    }
    await context.close();
  });
}
