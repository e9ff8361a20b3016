// The web game after one visit with no network: its service worker serves
// the page, the script, the WebAssembly and the icons, the game plays, and H
// says on the page that the ranking needs the network; a new build served
// replaces the kept one; and the manifest that makes it installable names
// the game and gives its icons at the sizes browsers ask for.
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { launchBrowser } = require('./browser');
const web = require('./webgame');

const pageSource = path.join(__dirname, '..', '..', 'platform', 'web');
let scratch;
let server;
let browser;

// A copy of the web build that the tests can build anew.
before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-offline-'));
  fs.cpSync(process.env.RUKATO_WEB_DIR, scratch, { recursive: true,
    filter: (source) => source === process.env.RUKATO_WEB_DIR || path.extname(source) !== '' });
  server = await web.serveWebBuild(scratch);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A new build: another page, and its service worker named again by the
// build's own step. Returns the new cache's name.
function serveNewBuild(marker) {
  const page = path.join(scratch, 'index.html');
  fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('<title>', `<!-- ${marker} --><title>`));
  execFileSync(process.env.RUKATO_CMAKE, [`-DWEB_DIR=${scratch}`,
    `-DTEMPLATE=${path.join(pageSource, 'serviceworker.js')}`, '-P',
    path.join(pageSource, 'stampserviceworker.cmake')]);
  return cacheNameOf(scratch);
}

function cacheNameOf(directory) {
  return /const buildCache = '([^']+)'/.exec(fs.readFileSync(path.join(directory, 'rukato-offline.js'), 'utf8'))[1];
}

// Waits until the page's service worker controls it and keeps exactly this
// build's files, whose addresses it returns.
async function waitForKeptBuild(page, cacheName) {
  for (let tries = 0; tries < 200; tries += 1) {
    const kept = await page.evaluate(async (name) => {
      if (!navigator.serviceWorker.controller) {
        return null;
      }
      const names = (await caches.keys()).filter((key) => key.startsWith('rukato-'));
      if (names.length !== 1 || names[0] !== name) {
        return null;
      }
      const requests = await (await caches.open(name)).keys();
      return requests.map((request) => new URL(request.url).pathname);
    }, cacheName);
    if (kept !== null) {
      return kept;
    }
    await page.waitForTimeout(100);
  }
  return assert.fail(`the service worker keeps the build ${cacheName}`);
}

async function playsAGame(page) {
  await web.waitForFrame(page, 2);
  const from = await web.frameCount(page);
  await web.holdKey(page, 'Space', 2);
  return (await web.firstChangedFrame(page, from)) > from;
}

test('after one visit the game opens and plays offline, H says the ranking needs the network, and a new build replaces the kept one', async () => {
  const context = await browser.newContext();
  const page = await web.openGame(context, server.origin);
  const kept = await waitForKeptBuild(page, cacheNameOf(scratch));
  for (const file of ['/', '/rukato.js', '/rukato.wasm', '/rukato-32.png', '/rukato.webmanifest']) {
    assert.ok(kept.includes(file), `${file} is kept: ${kept}`);
  }

  await context.setOffline(true);
  await page.reload();
  await web.waitForFrame(page, 2);
  let tabs = 0;
  context.on('page', () => { tabs += 1; });
  assert.strictEqual(await page.isVisible('#network-notice'), false);
  await web.holdKey(page, 'KeyH', 2);
  await page.waitForSelector('#network-notice', { state: 'visible' });
  assert.strictEqual(tabs, 0, 'no tab opened offline');
  assert.ok(await playsAGame(page), 'the game plays offline');

  await context.setOffline(false);
  const newCache = serveNewBuild('the second build');
  await page.reload();
  await waitForKeptBuild(page, newCache);
  await context.setOffline(true);
  await page.reload();
  assert.match(await page.content(), /the second build/);
  assert.ok(await playsAGame(page), 'the new build plays offline');
  assert.deepStrictEqual(page.rukatoErrors, []);
  await context.close();
});

// The width and height in a PNG's header.
function pngSize(bytes) {
  assert.ok(bytes.subarray(1, 4).equals(Buffer.from('PNG')), 'a PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('the manifest names the game and its icons are served at the sizes they claim', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.origin}/`);
  // The manifest as the browser finds it to offer installing the game.
  const session = await context.newCDPSession(page);
  const { url: address, errors, data } = await session.send('Page.getAppManifest');
  assert.deepStrictEqual(errors, []);
  const manifest = JSON.parse(data);
  assert.strictEqual(manifest.name, 'RuKaTo');
  assert.strictEqual(manifest.start_url, './');
  const sizes = manifest.icons.map((icon) => icon.sizes);
  for (const wanted of ['192x192', '512x512']) {
    assert.ok(sizes.includes(wanted), `an icon of ${wanted}`);
  }
  for (const icon of manifest.icons) {
    const response = await context.request.get(new URL(icon.src, address).href);
    assert.strictEqual(response.status(), 200, icon.src);
    assert.strictEqual(pngSize(await response.body()).join('x'), icon.sizes, icon.src);
  }
  await context.close();
});
