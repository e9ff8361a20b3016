// The ranking server serving the web game at /play/ from one address with
// the ranking: the files with their types, compression and cache headers,
// the ranking's link to the game, and the game in Chromium under the
// server's content security policy, with its service worker and manifest,
// whose H leads to the registration page on the same server.
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { launchBrowser } = require('./browser');
const processes = require('./processes');
const web = require('./webgame');

let scratch;
let server;
let origin;
let browser;

// A GET with these headers; the body as sent (no decompression).
function get(address, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(address, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-served-'));
  ({ child: server, base: origin } = await processes.startRankingServer(
    process.env.RUKATO_RANKING_SERVER, path.join(scratch, 'ranking.sqlite'),
    ['--web-game', process.env.RUKATO_WEB_DIR]));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server) {
    await processes.stop(server);
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('the files of the game at /play/ with their types, gzip and validation', async () => {
  const expected = [
    ['/play/', 'text/html', 'index.html'],
    ['/play/rukato.js', 'text/javascript', 'rukato.js'],
    ['/play/rukato.wasm', 'application/wasm', 'rukato.wasm'],
    ['/play/rukato.css', 'text/css', 'rukato.css'],
    ['/play/rukato-offline.js', 'text/javascript', 'rukato-offline.js'],
    ['/play/rukato.webmanifest', 'application/manifest+json', 'rukato.webmanifest'],
  ];
  for (const [address, type, file] of expected) {
    const plain = await get(`${origin}${address}`);
    assert.strictEqual(plain.status, 200, address);
    assert.ok(plain.headers['content-type'].startsWith(type), `${address}: ${plain.headers['content-type']}`);
    assert.strictEqual(plain.headers['content-encoding'], undefined);
    assert.ok(plain.body.equals(fs.readFileSync(path.join(process.env.RUKATO_WEB_DIR, file))));
    assert.strictEqual(plain.headers['cache-control'], 'no-cache');
    assert.match(plain.headers.vary, /Accept-Encoding/);

    const compressed = await get(`${origin}${address}`, { 'Accept-Encoding': 'gzip, br' });
    assert.strictEqual(compressed.headers['content-encoding'], 'gzip', address);
    assert.ok(require('node:zlib').gunzipSync(compressed.body).equals(plain.body));
    assert.ok(compressed.body.length < plain.body.length);
    const refused = await get(`${origin}${address}`, { 'Accept-Encoding': 'gzip;q=0' });
    assert.strictEqual(refused.headers['content-encoding'], undefined);

    const again = await get(`${origin}${address}`, { 'If-None-Match': plain.headers.etag });
    assert.strictEqual(again.status, 304, address);
    assert.strictEqual(again.body.length, 0);
  }
  assert.strictEqual((await get(`${origin}/play`)).headers.location, '/play/');
  assert.strictEqual((await get(`${origin}/play/rukato.dat`)).status, 404);
  assert.strictEqual((await get(`${origin}/play/../ranking.sqlite`)).status, 404);
});

test('the ranking links to the game, and the game\'s H leads to its registration page', async () => {
  const ranking = await get(`${origin}/`);
  assert.match(ranking.body.toString(), /<a href="\/play\/">/);

  const context = await browser.newContext();
  const page = await web.openGame(context, origin.replace(/\/$/, '') + '/play', { before: [() => {
    window.refusedByPolicy = [];
    document.addEventListener('securitypolicyviolation',
      (event) => window.refusedByPolicy.push(`${event.violatedDirective} ${event.blockedURI}`));
  }] });
  const blocked = [];
  page.on('console', (message) => {
    if (/Content Security Policy/.test(message.text())) {
      blocked.push(message.text());
    }
  });
  await web.waitForFrame(page, 2);
  // The service worker and the manifest are the page's too.
  assert.strictEqual(await page.evaluate(async () => (await navigator.serviceWorker.ready).active.scriptURL),
    `${origin.replace(/\/$/, '')}/play/rukato-offline.js`);
  // The manifest as the browser itself reads it to offer installing.
  const session = await context.newCDPSession(page);
  const { url, errors, data } = await session.send('Page.getAppManifest');
  assert.strictEqual(url, `${origin.replace(/\/$/, '')}/play/rukato.webmanifest`);
  assert.deepStrictEqual(errors, []);
  assert.strictEqual(JSON.parse(data).name, 'RuKaTo');
  assert.deepStrictEqual(await page.evaluate(() => window.refusedByPolicy), []);
  const tab = context.waitForEvent('page');
  await web.holdKey(page, 'KeyH', 2);
  const registration = await tab;
  await registration.waitForLoadState();
  const address = new URL(registration.url());
  assert.strictEqual(address.origin, new URL(origin).origin);
  assert.strictEqual(address.pathname, '/cgi-bin/ranking/ranking.cgi');
  assert.strictEqual(address.searchParams.get('command'), 'showregistry');
  assert.ok(await registration.isVisible('form'), 'the registration form is shown');
  assert.deepStrictEqual(blocked, []);
  assert.deepStrictEqual(page.rukatoErrors, []);
  await context.close();
});
