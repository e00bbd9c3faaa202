// Boot: load the browser copy, wire the listeners, draw, then (on the desktop
// host) restore the host's workspace. VLCommissioning.ready settles after that.
import { APP_VERSION } from './catalogue/version.js';
import { desktopMode } from './state.js';
import { loadStore } from './storage/store.js';
import { restoreDesktop } from './storage/bridge.js';
import { exportBackup } from './storage/backup.js';
import { installListeners } from './editing/dispatch.js';
import { render } from './views/shell.js';
import { listenForInstallOffer } from './offline/install.js';
import { registerOfflineWorker } from './offline/worker.js';

loadStore();
installListeners();
window.addEventListener('online', render);
window.addEventListener('offline', render);
listenForInstallOffer();
registerOfflineWorker({ desktop: desktopMode });
render();
window.VLCommissioning = { version: APP_VERSION, exportBackup, ready: restoreDesktop() };
