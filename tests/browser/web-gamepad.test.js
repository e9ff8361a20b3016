// A gamepad in the standard mapping steers the web game: button 0 starts
// it, the left stick and the d-pad move the mouse; no pad is asked for
// before one has connected. The page's Gamepad API is replaced by one whose
// pad the test moves and whose reads it counts.
const assert = require('node:assert');
const { test } = require('node:test');
const { serveGameToBrowser } = require('./servedgame');
const web = require('./webgame');

// The mouse's fur colour is in no other picture of the game.
const mouseGrey = [152, 150, 162];
// Below the score line, above the lives.
const playTop = 24;
const playBottom = 600;
// The mouse's speed limit, in pixels a frame.
const maximumMove = 10;

const served = serveGameToBrowser();

function installGamepad() {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  window.testPad = {
    id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    axes: [0, 0, 0, 0], buttons,
  };
  window.gamepadReads = 0;
  navigator.getGamepads = () => {
    window.gamepadReads += 1;
    return [window.testPad, null, null, null];
  };
}

// The browser tells of a pad once it is first touched.
function connectGamepad(page) {
  return page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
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

// In the page: the mouse's x in every frame shown (the middle of the columns
// its fur is seen in; null when it is not seen: it blinks after a hit).
function logMouse({ colour, top, bottom }) {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.mouseXs = [];
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    const { width } = this.canvas;
    const data = this.getImageData(0, top, width, bottom - top).data;
    const columns = [];
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === colour[0] && data[i + 1] === colour[1] && data[i + 2] === colour[2]) {
        columns.push((i / 4) % width);
      }
    }
    columns.sort((a, b) => a - b);
    window.mouseXs.push(columns.length >= 10 ? columns[Math.floor(columns.length / 2)] : null);
  };
}

// The mouse's moves between the frames [from, to): positive to the right;
// a jump of more than the speed limit is the mouse wrapping round the edge.
function moves(xs, from, to) {
  const result = [];
  for (let i = Math.max(from, 1); i < to; i += 1) {
    if (xs[i] !== null && xs[i - 1] !== null && Math.abs(xs[i] - xs[i - 1]) <= maximumMove) {
      result.push(xs[i] - xs[i - 1]);
    }
  }
  return result;
}

test('button 0 starts the game, the stick and the d-pad steer the mouse', async () => {
  const context = await served.browser.newContext();
  const game = await web.openGame(context, served.origin, { before: [installGamepad] });
  await game.addInitScript(logMouse, { colour: mouseGrey, top: playTop, bottom: playBottom });
  await game.reload();
  await web.waitForFrame(game, 2);
  await connectGamepad(game);

  const beforeStart = await web.frameCount(game);
  await setPad(game, { pressed: [0] });
  const start = await web.firstChangedFrame(game, beforeStart);
  await setPad(game, {});

  // Short turns: the mouse falls meanwhile, and a game that misses the
  // clouds is over within a second or two. The mouse keeps its speed (a
  // drag of 4 % a frame), so a turn takes some frames.
  await web.waitForFrame(game, start + 2);
  const leftFrom = await web.frameCount(game);
  await setPad(game, { axes: [-1, 0] });
  await web.waitForFrame(game, leftFrom + 8);
  const rightFrom = await web.frameCount(game);
  await setPad(game, { pressed: [15] });
  await web.waitForFrame(game, rightFrom + 24);
  await setPad(game, {});
  const xs = await game.evaluate(() => window.mouseXs);

  const left = moves(xs, leftFrom + 1, rightFrom);
  assert.ok(left.length > 0 && left.every((move) => move < 0),
    `the stick moved the mouse left: ${left.join(' ')}`);
  const right = moves(xs, rightFrom + 1, rightFrom + 24);
  assert.ok(right.slice(-4).length > 0 && right.slice(-4).every((move) => move > 0),
    `the d-pad turned the mouse right: ${right.join(' ')}`);
  assert.ok(start > beforeStart);
  assert.deepStrictEqual(game.rukatoErrors, []);
  await context.close();
});

test('no pad is read before one connects, and one that connects is read at once', async () => {
  const context = await served.browser.newContext();
  const game = await web.openGame(context, served.origin, { before: [installGamepad] });
  await web.waitForFrame(game, 20);
  assert.strictEqual(await game.evaluate(() => window.gamepadReads), 0, 'no read without a pad');
  await setPad(game, { pressed: [0] });
  await web.waitForFrame(game, 30);
  await connectGamepad(game);
  const beforeStart = await web.frameCount(game);
  const start = await web.firstChangedFrame(game, beforeStart);
  assert.ok(await game.evaluate(() => window.gamepadReads) > 0, 'the pad is read once connected');
  assert.ok(start > beforeStart, 'button 0, held since before the pad connected, starts the game');
  await context.close();
});

test('a key held when the page loses the focus counts as let go', async () => {
  const context = await served.browser.newContext();
  const game = await web.openGame(context, served.origin);
  await game.addInitScript(logMouse, { colour: mouseGrey, top: playTop, bottom: playBottom });
  await game.reload();
  await web.waitForFrame(game, 2);
  const beforeStart = await web.frameCount(game);
  await web.holdKey(game, 'Space', 2);
  const start = await web.firstChangedFrame(game, beforeStart - 1);

  await web.waitForFrame(game, start + 2);
  await game.keyboard.down('ArrowLeft');
  const heldFrom = await web.frameCount(game);
  await web.waitForFrame(game, heldFrom + 6);
  // The count is read with the blur, so that no frame held after it is
  // taken for one before it.
  const blurredFrom = await game.evaluate(() => {
    window.dispatchEvent(new Event('blur'));
    return window.rukatoFrames.count;
  });
  await web.waitForFrame(game, blurredFrom + 12);
  await game.keyboard.up('ArrowLeft');
  const xs = await game.evaluate(() => window.mouseXs);

  const held = moves(xs, heldFrom + 1, blurredFrom);
  assert.ok(held.length > 0 && held.every((move) => move < 0), `Left moved the mouse: ${held.join(' ')}`);
  // Let go, the mouse only slows down (a drag of 4 % a frame).
  const after = moves(xs, blurredFrom + 2, blurredFrom + 12);
  assert.ok(after.length > 2, 'the mouse is seen');
  assert.ok(after.every((move, i) => i === 0 || Math.abs(move) <= Math.abs(after[i - 1])),
    `after the focus went the mouse slows down: ${after.join(' ')}`);
  assert.ok(Math.abs(after.at(-1)) < maximumMove, `it does not keep speeding: ${after.join(' ')}`);
  await context.close();
});
