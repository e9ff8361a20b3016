// The watch page's side of rukato-watch, included after browser.js: before
// the program starts it fetches the entry named in the page's address
// (?entry=ID) from the ranking server that serves the page, shows its name,
// score and date above the picture, and puts its replay where the program
// reads it. An entry the server has no verified replay of is said so, and
// the program does not start. P or the Pause button holds playback; 1, 2
// and 4 or their buttons play it at that many times the game's speed.
(() => {
  const element = (id) => document.getElementById(id);
  const entry = new URLSearchParams(location.search).get('entry') ?? '';
  const query = `entry=${encodeURIComponent(entry)}`;

  function refuse(text) {
    const refusal = element('watch-refusal');
    refusal.textContent = text;
    refusal.hidden = false;
  }

  async function fetchEntry() {
    const [about, replay] = await Promise.all([fetch(`/api/entry?${query}`),
                                               fetch(`/api/entry-replay?${query}`)]);
    if (!about.ok || !replay.ok) {
      throw new Error('The ranking has no verified entry at this address.');
    }
    const shown = await about.json();
    element('watched-name').textContent = shown.name;
    element('watched-score').textContent = String(shown.score);
    element('watched-date').textContent = shown.registeredAt.slice(0, 10);
    element('watched-date').dateTime = shown.registeredAt;
    return new Uint8Array(await replay.arrayBuffer());
  }

  // The clock that paces the program's 30 ms frames: it runs at the chosen
  // speed, so that 2× and 4× compute the same frames at the game's own
  // steps and show them sooner, and it stops while the viewer pauses, so
  // that playback holds on its frame and goes on from it. It is set from
  // the page's own clock at each change of speed or pause, never moved
  // back.
  const pageNow = performance.now.bind(performance);
  const speeds = new Map([['Digit1', 1], ['Digit2', 2], ['Digit4', 4]]);
  let speed = 1;
  let paused = false;
  let pageAtChange = pageNow();
  let shownAtChange = pageAtChange;
  const shownNow = () =>
    paused ? shownAtChange : shownAtChange + (pageNow() - pageAtChange) * speed;
  Object.defineProperty(performance, 'now', { value: shownNow, configurable: true });

  function changeClock(change) {
    shownAtChange = shownNow();
    pageAtChange = pageNow();
    change();
  }

  function togglePause() {
    changeClock(() => {
      paused = !paused;
    });
    element('pause').textContent = paused ? 'Go on (P)' : 'Pause (P)';
  }

  function chooseSpeed(chosen) {
    changeClock(() => {
      speed = chosen;
    });
    for (const button of document.querySelectorAll('#speeds button')) {
      button.setAttribute('aria-pressed', String(Number(button.dataset.speed) === chosen));
    }
  }

  window.addEventListener('keydown', (event) => {
    if (event.repeat) {
      return;
    }
    if (event.code === 'KeyP') {
      togglePause();
    } else if (speeds.has(event.code)) {
      chooseSpeed(speeds.get(event.code));
    }
  });
  document.addEventListener('DOMContentLoaded', () => {
    element('pause').addEventListener('click', togglePause);
    for (const button of document.querySelectorAll('#speeds button')) {
      button.addEventListener('click', () => chooseSpeed(Number(button.dataset.speed)));
    }
  });

  Module.preRun = [...(Module.preRun ?? []), () => {
    addRunDependency('replay');
    fetchEntry().then((bytes) => {
      FS.mkdir('/replay');
      FS.writeFile('/replay/rukato.replay', bytes);
      removeRunDependency('replay');
    }, (error) => refuse(error.message));
  }];
})();
