// Registers the offline cache worker in browser mode when the page was loaded
// over HTTP(S); a file:// page or the desktop host gets no worker.
import { changeUi } from '../state.js';

export async function registerOfflineWorker({ desktop }) {
  if (desktop || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
  try {
    await navigator.serviceWorker.register('./sw.js');
    await navigator.serviceWorker.ready;
    changeUi({ cacheReady: true });
  } catch {
    // Without the worker the page still works online; nothing to tell.
  }
}
