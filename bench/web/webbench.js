// The web game's figures for ./benchmark, as Markdown on standard output:
// the download (gzip, as the ranking server sends it) beside a hello program
// of the same compiler and flags, the time from navigation to the first
// game frame in headless Chromium, the main thread's time per game frame
// at the title and in play, and the renderer's main-thread time per tick
// (all its tasks, as Chromium counts them) at the title and in play beside a
// page that only puts a 480 x 640 picture every 30 ms.
//
//   node bench/web/webbench.js WEB_BUILD_DIR [--quick]
// WEB_BUILD_DIR is the web tree (build/web): its game/ and bench/web/.
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { launchBrowser } = require('../../tests/browser/browser');
const web = require('../../tests/browser/webgame');

const [buildDirectory, option] = process.argv.slice(2);
const quick = option === '--quick';
const startRuns = quick ? 3 : 9;
const measuredFrames = quick ? 100 : 600;
const costMilliseconds = quick ? 3000 : 15000;

function sizes(directory, names) {
  let raw = 0;
  let compressed = 0;
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(directory, name));
    raw += bytes.length;
    compressed += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, compressed };
}

const kilobytes = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

// In the page: the main thread's time from the animation frame that met a
// deadline to the program's next wait (the frame, its conversion and
// putImageData, and Asyncify's unwinding and rewinding), and putImageData's
// own share.
function timeFrames() {
  const raf = window.requestAnimationFrame.bind(window);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const timing = { frames: [], puts: [], started: null, framesAtStart: 0 };
  window.rukatoTiming = timing;
  window.requestAnimationFrame = (callback) => {
    if (timing.started !== null && window.rukatoFrames.count > timing.framesAtStart) {
      timing.frames.push(performance.now() - timing.started);
    }
    timing.started = null;
    return raf((now) => {
      timing.started = performance.now();
      timing.framesAtStart = window.rukatoFrames.count;
      callback(now);
    });
  };
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const start = performance.now();
    put.apply(this, args);
    timing.puts.push(performance.now() - start);
  };
}

async function frameCosts(page, frames) {
  await page.evaluate(() => {
    window.rukatoTiming.frames = [];
    window.rukatoTiming.puts = [];
  });
  await web.waitForFrame(page, (await web.frameCount(page)) + frames, frames * 100);
  return page.evaluate(() => ({ frames: window.rukatoTiming.frames, puts: window.rukatoTiming.puts }));
}

function costLine(where, costs) {
  const mean = costs.frames.reduce((a, b) => a + b, 0) / costs.frames.length;
  const putMean = costs.puts.reduce((a, b) => a + b, 0) / costs.puts.length;
  return `| ${where} | ${costs.frames.length} | ${mean.toFixed(3)} ms | ${median(costs.frames).toFixed(3)} ms | ` +
    `${percentile(costs.frames, 0.95).toFixed(3)} ms | ${putMean.toFixed(3)} ms | ${(mean / 30 * 100).toFixed(1)} % |`;
}

// Run in a page before its scripts: every picture put on a canvas is counted.
function countPictures() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.picturesPut = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    window.picturesPut += 1;
  };
}

// The renderer's main-thread time (Chromium's TaskDuration) per picture put,
// over `milliseconds` of the page's life, and its share of one core.
async function mainThreadCost(page, milliseconds) {
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  const sample = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    const value = (name) => metrics.find((metric) => metric.name === name).value;
    return { task: value('TaskDuration'), time: value('Timestamp'),
      pictures: await page.evaluate(() => window.picturesPut) };
  };
  const start = await sample();
  await page.waitForTimeout(milliseconds);
  const end = await sample();
  await session.detach();
  const ticks = end.pictures - start.pictures;
  return { ticks, perTick: (end.task - start.task) * 1000 / ticks,
    core: (end.task - start.task) / (end.time - start.time) * 100 };
}

async function main() {
  const gameDirectory = path.join(buildDirectory, 'game');
  const helloDirectory = path.join(buildDirectory, 'bench', 'web');
  const game = sizes(gameDirectory, ['index.html', 'rukato.css', 'rukato.js', 'rukato.wasm']);
  const gameWasm = sizes(gameDirectory, ['rukato.wasm']);
  const hello = sizes(helloDirectory, ['hello.html', 'hello.js', 'hello.wasm']);
  const helloWasm = sizes(helloDirectory, ['hello.wasm']);
  const out = [];
  out.push('## The web game (bench/web/webbench.js: headless Chromium, Emscripten 3.1.6)');
  out.push('');
  out.push('| Download | html + css + js + wasm | of it wasm | gzip -9, as served | of it wasm |');
  out.push('|---|---|---|---|---|');
  out.push(`| the web game | ${kilobytes(game.raw)} | ${kilobytes(gameWasm.raw)} | ${kilobytes(game.compressed)} | ${kilobytes(gameWasm.compressed)} |`);
  out.push(`| hello, same compiler and flags | ${kilobytes(hello.raw)} | ${kilobytes(helloWasm.raw)} | ${kilobytes(hello.compressed)} | ${kilobytes(helloWasm.compressed)} |`);
  out.push(`| the game's own share | ${kilobytes(game.raw - hello.raw)} | | ${kilobytes(game.compressed - hello.compressed)} | |`);

  const server = await web.serveWebBuild(gameDirectory);
  const referenceServer = await web.serveWebBuild(helloDirectory);
  const browser = await launchBrowser();
  try {
    const starts = [];
    for (let run = 0; run < startRuns; run += 1) {
      const context = await browser.newContext();
      const page = await web.openGame(context, server.origin, { readBack: false });
      await web.waitForFrame(page, 0);
      // performance.now() counts from the navigation's start.
      starts.push(await page.evaluate(() => window.rukatoFrames.times[0]));
      await context.close();
    }
    out.push('');
    out.push(`Navigation to the first game frame (a fresh context each, served from loopback, ${startRuns} runs): ` +
      `median ${median(starts).toFixed(1)} ms, fastest ${Math.min(...starts).toFixed(1)} ms, slowest ${Math.max(...starts).toFixed(1)} ms.`);

    const context = await browser.newContext();
    const page = await web.openGame(context, server.origin, { before: [timeFrames, countPictures],
      readBack: false });
    await web.waitForFrame(page, 10);
    const title = await frameCosts(page, measuredFrames);
    const titleCost = await mainThreadCost(page, costMilliseconds);
    await web.holdKey(page, 'Space', 2);
    // In play, steering from side to side; a game that ends is started again.
    let steering = true;
    const steer = async () => {
      while (steering) {
        const key = Math.random() < 0.5 ? 'ArrowLeft' : 'ArrowRight';
        await page.keyboard.down(key);
        await page.waitForTimeout(200);
        await page.keyboard.up(key);
        await page.keyboard.press('Space');
        await page.waitForTimeout(200);
      }
    };
    const steered = steer();
    const play = await frameCosts(page, measuredFrames);
    const playCost = await mainThreadCost(page, costMilliseconds);
    steering = false;
    await steered;
    await context.close();

    const referenceContext = await browser.newContext();
    const reference = await referenceContext.newPage();
    await reference.addInitScript(countPictures);
    await reference.goto(`${referenceServer.origin}/reference.html`);
    await reference.waitForFunction(() => window.picturesPut > 10);
    const referenceCost = await mainThreadCost(reference, costMilliseconds);
    await referenceContext.close();
    out.push('');
    out.push('Main-thread time per game frame (from the animation frame that met the deadline to the program\'s next wait):');
    out.push('');
    out.push('| Where | frames | mean | median | p95 | of it putImageData | of the 30 ms |');
    out.push('|---|---|---|---|---|---|---|');
    out.push(costLine('title', title));
    out.push(costLine('play', play));
    out.push('');
    out.push(`The renderer's main-thread time per tick, all its tasks (Chromium's TaskDuration, over ${costMilliseconds / 1000} s each), ` +
      'beside a page that only puts a 480 × 640 picture every 30 ms:');
    out.push('');
    out.push('| Page | ticks | per tick | against the reference | of one core |');
    out.push('|---|---|---|---|---|');
    for (const [where, cost] of [['the game at the title', titleCost], ['the game in play', playCost],
      ['the reference page', referenceCost]]) {
      out.push(`| ${where} | ${cost.ticks} | ${cost.perTick.toFixed(3)} ms | ` +
        `${(cost.perTick / referenceCost.perTick).toFixed(2)}× | ${cost.core.toFixed(1)} % |`);
    }
  } finally {
    await browser.close();
    await server.close();
    await referenceServer.close();
  }
  console.log(out.join('\n'));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
