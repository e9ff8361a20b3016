// The SDL game under Xvfb with the files of a best score in its directory,
// H pressed on its title screen, and the address it hands to xdg-open (a
// stub that writes it down). Further stubs can stand in for other programs
// the game starts.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const processes = require('./processes');

// Starts the game in scratch/game with `files` (name: bytes), programs of
// `stubs` (name: shell script) first on its PATH, presses H and returns the
// address it asked xdg-open to open.
async function addressFromTheGame({ gamePath, scratch, display, files, stubs = {} }) {
  const bin = path.join(scratch, 'bin');
  const opened = path.join(scratch, 'opened.txt');
  fs.mkdirSync(bin);
  const scripts = { 'xdg-open': `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, ...stubs };
  for (const [name, script] of Object.entries(scripts)) {
    fs.writeFileSync(path.join(bin, name), script, { mode: 0o755 });
  }
  const gameDirectory = path.join(scratch, 'game');
  fs.mkdirSync(gameDirectory, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(gameDirectory, name), bytes);
  }
  const game = processes.start(gamePath, [], {
    cwd: gameDirectory,
    env: {
      ...process.env,
      DISPLAY: display,
      PATH: `${bin}:${process.env.PATH}`,
      SDL_VIDEODRIVER: 'x11',
      SDL_RENDER_DRIVER: 'software',
      SDL_FRAMEBUFFER_ACCELERATION: '0',
    },
  });
  const window = await processes.waitFor('the game window', () => {
    try {
      return processes.xdotool(display, 'search', '--onlyvisible', '--name', '^window$').split('\n')[0];
    } catch {
      return undefined;
    }
  });
  // The game asks once a frame whether H is down: hold it for a few frames,
  // and again until the address comes (the first frames may pass unseen).
  const address = await processes.waitFor('the address at xdg-open', async () => {
    processes.xdotool(display, 'windowfocus', '--sync', window);
    processes.xdotool(display, 'keydown', 'h');
    await processes.sleep(150);
    processes.xdotool(display, 'keyup', 'h');
    await processes.sleep(250);
    return fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n')[0] : undefined;
  });
  await processes.stop(game);
  return address;
}

// The game's address on the server under test: the path and query it made,
// behind the test server's base address in place of the built-in one.
function onServer(address, base) {
  const url = new URL(address);
  return base + url.pathname + url.search;
}

module.exports = { addressFromTheGame, onServer };
