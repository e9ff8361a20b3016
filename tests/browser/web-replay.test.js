// The web game records its run: a Game Over that sets the best score stores
// the replay beside rukato.dat in the browser's storage, of the browser's
// generator (musl), and the native verifier and replay tool prove and play
// from it the best score the page stored.
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { serveGameToBrowser } = require('./servedgame');
const web = require('./webgame');

const served = serveGameToBrowser();
const muslGenerator = 2;

// rukato.dat: a 0 byte, then the score's four bytes, least significant first.
function scoreOf(datBytes) {
  return Buffer.from(datBytes).readUInt32LE(1);
}

test('the replay of a best score set in the browser proves that score natively', async () => {
  const context = await served.browser.newContext();
  const page = await web.openGame(context, served.origin, { readBack: false });
  await web.waitForFrame(page, 1);
  const replay = await web.playUntilReplayStored(page);
  assert.ok(replay, 'no Game Over stored a replay');
  const best = await web.storedBestScore(page);
  assert.strictEqual(best.length, 5, 'rukato.dat keeps its five bytes');
  assert.strictEqual(replay[5], muslGenerator, 'the replay names the browser\'s generator');
  const score = scoreOf(best);
  assert.ok(score > 0);

  const verdict = execFileSync(process.env.RUKATO_VERIFY_TOOL, { input: Buffer.from(replay) });
  assert.strictEqual(verdict.toString(), `score ${score}\n`);

  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-web-replay-'));
  try {
    const file = path.join(scratch, 'rukato.replay');
    fs.writeFileSync(file, Buffer.from(replay));
    const output = execFileSync(process.env.RUKATO_REPLAY_TOOL, ['--replay', file],
      { encoding: 'utf8', maxBuffer: 1 << 28 });
    // frame phase score ...: the last frame, in play, with that score.
    const last = output.split('\n').filter((line) => /^\d/.test(line)).pop().split(' ');
    assert.deepStrictEqual(last.slice(1, 3), ['1', String(score)]);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  assert.deepStrictEqual(page.rukatoErrors, []);
  await context.close();
});
