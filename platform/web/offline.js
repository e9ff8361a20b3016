// The page's side of playing offline, included in rukato.js after
// browser.js: the service worker (rukato-offline.js, stamped with the build)
// that keeps the game's files, and the notice that the ranking, which lives
// on the network, cannot be opened without it.
var RukatoOffline = (() => {
  if ('serviceWorker' in navigator && window.isSecureContext) {
    // A page the worker cannot serve (a server that does not offer it)
    // plays on as a plain page.
    navigator.serviceWorker.register('rukato-offline.js').catch(() => {});
  }

  function showNetworkNotice(shown) {
    const notice = document.getElementById('network-notice');
    if (notice) {
      notice.hidden = !shown;
    }
  }
  window.addEventListener('online', () => showNetworkNotice(false));

  return {
    // Whether the ranking can be opened now; if not, the page says so.
    networkReachable() {
      showNetworkNotice(!navigator.onLine);
      return navigator.onLine;
    },
  };
})();
