// A gamepad in the standard mapping steers the web game: button 0 starts
// it, the left stick and the d-pad move the mouse. The page's Gamepad API
// is replaced by one whose pad the test moves.
const assert = require('node:assert');
const { after, before, test } = require('node:test');
const { launchBrowser } = require('./browser');
const web = require('./webgame');

// The mouse's fur colour is in no other picture of the game.
const mouseGrey = [152, 150, 162];
// Below the score line, above the lives.
const playTop = 24;
const playBottom = 600;

let server;
let browser;

before(async () => {
  server = await web.serveWebBuild();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function installGamepad() {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  window.testPad = {
    id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    axes: [0, 0, 0, 0], buttons,
  };
  navigator.getGamepads = () => [window.testPad, null, null, null];
}

function setPad(page, { axes = [0, 0], pressed = [] }) {
  return page.evaluate(({ axes, pressed }) => {
    window.testPad.axes = [...axes, 0, 0];
    window.testPad.buttons.forEach((button, index) => {
      button.pressed = pressed.includes(index);
      button.value = button.pressed ? 1 : 0;
    });
  }, { axes, pressed });
}

// The mouse's x: the middle of the columns its fur is seen in; null when
// it is not seen (it blinks after a hit).
function mouseX(picture) {
  const columns = [];
  for (let y = playTop; y < playBottom; y += 1) {
    for (let x = 0; x < web.screenWidth; x += 1) {
      const at = (y * web.screenWidth + x) * 3;
      if (mouseGrey.every((channel, i) => picture[at + i] === channel)) {
        columns.push(x);
      }
    }
  }
  if (columns.length < 10) {
    return null;
  }
  columns.sort((a, b) => a - b);
  return columns[Math.floor(columns.length / 2)];
}

async function mouseXAfter(page, frames) {
  const first = (await web.frameCount(page)) + frames;
  for (let index = first; index < first + 8; index += 1) {
    await web.waitForFrame(page, index);
    const x = mouseX(await web.frame(page, index));
    if (x !== null) {
      return x;
    }
  }
  assert.fail('the mouse is not on the screen');
}

test('button 0 starts the game, the stick and the d-pad steer the mouse', async () => {
  const context = await browser.newContext();
  const game = await web.openGame(context, server.origin, { before: [installGamepad] });
  await web.waitForFrame(game, 2);

  const beforeStart = await web.frameCount(game);
  await setPad(game, { pressed: [0] });
  const start = await web.firstChangedFrame(game, beforeStart);
  await setPad(game, {});
  const atStart = await mouseXAfter(game, 2);

  await setPad(game, { axes: [-1, 0] });
  const afterLeft = await mouseXAfter(game, 15);
  assert.ok(afterLeft < atStart - 20, `the stick moved the mouse left (${atStart} -> ${afterLeft})`);

  await setPad(game, { pressed: [15] });
  const afterRight = await mouseXAfter(game, 25);
  assert.ok(afterRight > afterLeft + 20, `the d-pad moved the mouse right (${afterLeft} -> ${afterRight})`);

  assert.ok(start > beforeStart);
  assert.deepStrictEqual(game.rukatoErrors, []);
  await context.close();
});
