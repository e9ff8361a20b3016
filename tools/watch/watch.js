// The watch page's side of rukato-watch, included after browser.js: before
// the program starts it fetches the entry named in the page's address
// (?entry=ID) from the ranking server that serves the page, shows its name,
// score and date above the picture, and puts its replay where the program
// reads it. An entry the server has no verified replay of is said so, and
// the program does not start. P or the Pause button holds playback.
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

  // The clock that paces the program's 30 ms frames, stopped while the
  // viewer pauses: playback holds on its frame and goes on from it.
  const realNow = performance.now.bind(performance);
  let pausedAt = null;
  let pausedFor = 0;
  performance.now = () => (pausedAt ?? realNow()) - pausedFor;

  function togglePause() {
    if (pausedAt === null) {
      pausedAt = realNow();
    } else {
      pausedFor += realNow() - pausedAt;
      pausedAt = null;
    }
    element('pause').textContent = pausedAt === null ? 'Pause (P)' : 'Go on (P)';
  }

  window.addEventListener('keydown', (event) => {
    if (event.code === 'KeyP' && !event.repeat) {
      togglePause();
    }
  });
  document.addEventListener('DOMContentLoaded', () => {
    element('pause').addEventListener('click', togglePause);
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
